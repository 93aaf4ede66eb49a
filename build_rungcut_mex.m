function build_rungcut_mex(varargin)
% BUILD_RUNGCUT_MEX  Builds the rungcut_mex module with the platform's own mex command.
%
%   build_rungcut_mex            builds rungcut_mex.<mexext> in the folder of this script
%   build_rungcut_mex(opt, ...)  passes further options to mex (for example '-g')
%
%   In MATLAB the module is built against the 32-bit-size API (-compatibleArrayDims), which is the
%   one it is written for; in GNU Octave mex is mkoctfile --mex. No CMake is needed.

  root = fileparts(mfilename('fullpath'));
  sources = [{fullfile(root, 'rungcut_mex.cpp')}, find_sources(fullfile(root, 'code'))];
  opts = {['-I' root], '-O', '-output', fullfile(root, 'rungcut_mex')};
  % Hidden visibility: only mexFunction and mexVersion are exported, so no other library loaded into
  % the host can bind to the module's internals. On Linux a version script hides the rest (in MATLAB
  % the mex command links with its own export list).
  hidden = ' -fvisibility=hidden -fvisibility-inlines-hidden';
  if (exist('OCTAVE_VERSION', 'builtin'))
    old_flags = getenv('CXXFLAGS');
    restore = onCleanup(@() setenv('CXXFLAGS', old_flags));
    setenv('CXXFLAGS', [old_flags ' -std=c++17 -O2' hidden]);
    if (isunix() && ! ismac())
      opts{end + 1} = ['-Wl,--version-script=' fullfile(root, 'code', 'mex', 'rungcut_mex.map')];
    end
  else
    opts = [opts, {'-compatibleArrayDims', ['CXXFLAGS=$CXXFLAGS -std=c++17' hidden]}];
  end
  mex(opts{:}, varargin{:}, sources{:});
end

function files = find_sources(folder)
  files = {};
  entries = dir(folder);
  for k = 1:numel(entries)
    e = entries(k);
    if (e.name(1) == '.')
      continue;
    end
    p = fullfile(folder, e.name);
    if (e.isdir)
      files = [files, find_sources(p)];
    elseif (numel(e.name) > 4 && strcmp(e.name(end - 3:end), '.cpp'))
      files{end + 1} = p;
    end
  end
end

function package_test(tarball_dir)
  % Installs the Octave package found in tarball_dir into a temporary prefix (the user's and the
  % system's package lists stay untouched), loads it, solves, checks where the help file went and
  % runs the test blocks of the installed files.
  found = dir(fullfile(tarball_dir, 'rungcut-*.tar.gz'));
  assert(numel(found) == 1, 'expected one rungcut-*.tar.gz in %s', tarball_dir);
  tarball = fullfile(tarball_dir, found(1).name);
  work = tempname(); mkdir(work);
  old = cd(work);
  cleanup = onCleanup(@() leave(old, work));
  prefix = fullfile(work, 'prefix');
  pkg('prefix', prefix, prefix);
  pkg('local_list', fullfile(work, 'octave_packages'));

  pkg('install', '-local', tarball);
  pkg('load', 'rungcut');
  module = which('rungcut_mex');
  assert(exist('rungcut_mex') == 3, 'rungcut_mex is not the module: %s', module);
  moddir = fileparts(module);
  assert(exist(fullfile(moddir, 'rungcut_mex.m'), 'file') == 2, 'help file not next to %s', module);
  assert(numel(dir(fullfile(prefix, '**', 'rungcut_mex.m'))) <= 1);
  text = evalc('help rungcut_mex');
  assert(! isempty(strfind(text, 'RUNGCUT_MEX  Exact minimum')), 'help: [%s]', text);

  % The module built by the package exports exactly its two entry points.
  [status, symbols] = system(sprintf('nm -D --defined-only "%s"', module));
  assert(status == 0, 'nm failed on %s: %s', module, symbols);
  names = sort(regexp(strtrim(symbols), '\S+$', 'match', 'lineanchors'));
  assert(isequal(names, {'mexFunction', 'mexVersion'}), 'exports of %s: %s', module, strjoin(names, ' '));

  x = rungcut_mex(int32([0 1; 1 2]), int32([0 9 9; 5 5 5; 9 9 0]), rungcut_convex_f2(3, 'tv', [1 1]));
  assert(isequal(x, int32([0; 1; 2])));
  % Every function the installed INDEX lists is on the path and passes its test blocks.
  installed = pkg('list', 'rungcut');
  names = package_index(fullfile(installed{1}.dir, 'packinfo', 'INDEX'));
  for k = 1:numel(names)
    [n, nmax] = test(names{k}, 'quiet');
    printf('%-28s %d of %d test blocks passed\n', names{k}, n, nmax);
    assert(n == nmax && nmax > 0, 'installed %s: test blocks failed', names{k});
  end

  pkg('unload', 'rungcut');
  pkg('uninstall', '-local', 'rungcut');
  % Packages installed for all users stay listed; rungcut must be gone.
  listed = cellfun(@(p) p.name, pkg('list'), 'UniformOutput', false);
  assert(! any(strcmp(listed, 'rungcut')), 'rungcut still installed: %s', strjoin(listed, ' '));
  printf('package test passed\n');
end

function leave(old, work)
  cd(old);
  clear rungcut_mex;
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
end

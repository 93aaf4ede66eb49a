function post_install(desc)
  % Moves the help file rungcut_mex.m next to the compiled module: help and test look for the
  % text of a compiled function in its own folder, and an .m file elsewhere on the path would
  % shadow the module.
  found = dir(fullfile(desc.archprefix, '*', 'rungcut_mex.mex'));
  if (isempty(found))
    error('rungcut: the module rungcut_mex.mex was not built; see the compiler messages above');
  end
  movefile(fullfile(desc.dir, 'rungcut_mex.m'), fullfile(found(1).folder, 'rungcut_mex.m'));
end

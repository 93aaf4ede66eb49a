function toolbox_tests(module_dir, source_dir)
  % Runs the test blocks of the help file, the helpers and the examples with the module built in
  % module_dir, and checks the help texts as "help" shows them. The files are gathered in a fresh
  % folder first, as users have them: the module next to its help file.
  work = tempname(); mkdir(work);
  old = cd(work);
  cleanup = onCleanup(@() leave(old, work));
  copyfile(fullfile(module_dir, 'rungcut_mex.mex'), work);
  names = {'rungcut_mex', 'rungcut_grid_edges', 'rungcut_convex_f2', 'rungcut_energy'};
  for k = 1:numel(names)
    copyfile(fullfile(source_dir, [names{k} '.m']), work);
  end
  examples = dir(fullfile(source_dir, 'examples', '*.m'));
  for k = 1:numel(examples)
    copyfile(fullfile(source_dir, 'examples', examples(k).name), work);
    names{end + 1} = examples(k).name(1:end - 2);
  end
  addpath(work);

  assert(exist('rungcut_mex') == 3, 'rungcut_mex does not resolve to the module');
  failed = {};
  for k = 1:numel(names)
    text = evalc(sprintf('help %s', names{k}));
    assert(! isempty(strfind(text, upper(names{k}))), 'help %s: [%s]', names{k}, text);
    [n, nmax] = test(names{k}, 'quiet');
    printf('%-28s %d of %d test blocks passed\n', names{k}, n, nmax);
    if (n != nmax || nmax == 0)
      failed{end + 1} = names{k};
    end
  end
  assert(isempty(failed), 'test blocks failed in: %s', strjoin(failed, ', '));
  printf('toolbox tests passed\n');
end

function leave(old, work)
  cd(old);
  clear rungcut_mex;
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
end

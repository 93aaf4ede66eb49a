function toolbox_tests(module_dir, source_dir)
  % Runs the test blocks of the help file, the helpers and the examples with the module built in
  % module_dir, and checks the help texts as "help" shows them. The files are gathered in a fresh
  % folder first, as users have them: the module next to its help file.
  work = tempname(); mkdir(work);
  old = cd(work);
  cleanup = onCleanup(@() leave(old, work));
  copyfile(fullfile(module_dir, 'rungcut_mex.mex'), work);
  % What the toolbox target and the package ship: the rungcut_*.m files at the top of the sources
  % and the examples. The package's INDEX must list exactly these.
  helpers = dir(fullfile(source_dir, 'rungcut_*.m'));
  examples = dir(fullfile(source_dir, 'examples', '*.m'));
  files = [fullfile(source_dir, {helpers.name}), fullfile(source_dir, 'examples', {examples.name})];
  [~, names] = cellfun(@fileparts, files, 'UniformOutput', false);
  index = package_index(fullfile(source_dir, 'package', 'INDEX'));
  assert(isequal(sort(index), sort(names)), 'package/INDEX lists %s; the shipped files are %s', ...
         strjoin(sort(index), ' '), strjoin(sort(names), ' '));
  for k = 1:numel(files)
    copyfile(files{k}, work);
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

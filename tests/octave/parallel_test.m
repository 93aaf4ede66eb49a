function parallel_test()
  % Runs rungcut_frames_example with two workers from a folder that has a log folder in use by this
  % process: the workers' labellings and energies are those of this process, they ran in a folder
  % without a log folder, the log files here keep what was written before (a worker loading the module
  % here would have emptied them), no worker is left, and parcellfun still starts workers afterwards.
  work = tempname(); mkdir(work); old = cd(work);
  cleanup = onCleanup(@() leave(old, work));
  mkdir('log');
  clear rungcut_mex;
  x = rungcut_mex(int32([0; 1]), int32([0 3; 2 0]), int32([0 1; 1 0]));   % loads the module here
  assert(isequal(x, int32([0; 1])));
  files = {'log/output.txt', 'log/errors.log', 'log/out1.txt'};
  for k = 1:numel(files)
    f = fopen(files{k}, 'a'); fprintf(f, 'marker %d\n', k); fclose(f);
  end

  evalc('info = rungcut_frames_example(fullfile(work, ''pictures''), 2);');
  assert(strcmp(pwd(), work), 'the example left the folder: %s', pwd());
  assert(info.same, 'the workers and this process disagree');
  assert(info.workers == min(2, nproc()) && numel(info.worker_peak_mb) == info.workers);
  assert(~info.log_in_workers_folder);
  assert(info.off_result < info.off_noisy / 5);
  for k = 1:numel(files)
    text = fileread(files{k});
    assert(~isempty(strfind(text, sprintf('marker %d', k))), '%s was emptied: [%s]', files{k}, text);
  end
  children = glob(sprintf('/proc/%d/task/*/children', getpid()));
  for k = 1:numel(children)
    assert(isempty(str2num(fileread(children{k}))), 'workers are left: %s', fileread(children{k}));
  end

  % A second run with three workers (one more to start) gives the same.
  evalc('again = rungcut_frames_example(fullfile(work, ''pictures''), 3);');
  assert(again.same && isequal(again.energies, info.energies));
  r = parcellfun(2, @(k) 2 * k, {1, 2, 3}, 'VerboseLevel', 0);
  assert(isequal(r, [2 4 6]));
  parcellfun_set_nproc(0);
  printf('parallel test passed (worker peaks %s MB)\n', mat2str(round(info.worker_peak_mb)));
end

function leave(old, work)
  cd(old);
  clear rungcut_mex;
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
end

function interrupt_tests()
  % Ctrl-C during a long call: the process sends itself SIGINT while a call runs, which must end with
  % the interrupt's identifier, be caught by try/catch like any error, leave nothing behind, and let the
  % next call give the right labelling. The latency is reported, not checked.
  work = tempname(); mkdir(work); old = cd(work);
  cleanup = onCleanup(@() cd(old));
  mkdir('log');
  E = int32([0 1; 1 2]); f1 = int32([0 3 1; 2 0 1]); f2 = int32(zeros(2, 2, 2));
  want = rungcut_mex(E, f1, f2);

  % A quadratic prior over 24 labels on a 160 x 160 grid with random data, on one thread: about six
  % seconds (on 15 threads it takes under two, too close to the signal).
  K = 24; n = 160;
  threads = getenv('RUNGCUT_THREADS');
  setenv('RUNGCUT_THREADS', '1');
  restore = onCleanup(@() setenv('RUNGCUT_THREADS', threads));
  bigE = rungcut_grid_edges([n n], 4);
  rand('seed', 3); bigf1 = int32(randi([0 400], K, n * n));
  [a, b] = ndgrid(0:K - 1); T = int32((a - b) .^ 2);
  id = ''; msg = '';
  system(sprintf('sh -c "sleep 2; kill -INT %d" &', getpid()));
  t = tic();
  try
    x = rungcut_mex(bigE, bigf1, T);
  catch err
    id = err.identifier; msg = err.message;
  end
  printf('interrupted after %.1f s (the signal was sent after 2 s)\n', toc(t));
  assert(strcmp(id, 'rungcut:interrupted') && strcmp(msg, 'rungcut_mex: interrupted'), '[%s] [%s]', id, msg);
  assert(! exist('x', 'var'), 'nothing is assigned');
  assert(isequal(rungcut_mex(E, f1, f2), want), 'the call after the interrupt is wrong');

  clear rungcut_mex;
  log = fileread('log/errors.log');
  assert(isempty(strfind(log, 'Memory leaks detected')), 'log/errors.log: [%s]', log);
  printf('interrupt tests passed\n');
end

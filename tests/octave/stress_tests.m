function stress_tests(calls)
  % Thousands of calls of rungcut_mex in one Octave process, mixing valid problems, every kind of bad
  % argument, tables that are not submodular and costs beyond the limits. Afterwards the resident memory is
  % flat, the open file descriptors are those from before the loop, unloading the module reports no leak in
  % log/errors.log, and a valid call is still right.
  if (nargin < 1)
    calls = 4000;
  end
  work = tempname(); mkdir(work); old = cd(work);
  cleanup = onCleanup(@() cd(old));
  mkdir('log');
  rand('seed', 7); randn('seed', 7);

  % Warm-up: the module is loaded, Octave's own caches and the allocator's first buffers exist.
  for k = 1:800
    one_call(k);
  end
  rss0 = rss_kb(); fd0 = open_fds();
  for k = 1:calls
    one_call(k);
  end
  rss1 = rss_kb(); fd1 = open_fds();
  printf('%d calls: resident memory %d kB -> %d kB, open files %d -> %d\n', calls, rss0, rss1, fd0, fd1);
  assert(fd1 == fd0, 'open file descriptors %d before, %d after', fd0, fd1);
  assert(rss1 - rss0 < 2048, 'resident memory grew by %d kB', rss1 - rss0);

  % The last valid call is still right, also after the module is unloaded and loaded again.
  [E, f1, f2] = submodular_problem();
  x = rungcut_mex(E, f1, f2);
  assert(isequal(x, brute_lower_cut(E, f1, f2)), 'the last valid call is wrong');
  clear rungcut_mex;
  log = fileread('log/errors.log');
  assert(isempty(strfind(log, 'Memory leaks detected')), 'log/errors.log: [%s]', log);
  assert(isequal(rungcut_mex(E, f1, f2), x));
  clear rungcut_mex;
  printf('stress tests passed\n');
end

function one_call(k)
  kind = mod(k, 8);
  if (kind == 2)
    % One table with weights, against the stack of the weighted tables.
    [E, f1, f2] = submodular_problem();
    K = rows(f1);
    T = f2(:, :, 1);
    w = int32(randi([0 4], 1, columns(E)));
    [x, en] = rungcut_mex(E, f1, T, w);
    [y, eny] = rungcut_mex(E, f1, reshape(bsxfun(@times, T, reshape(w, 1, 1, [])), K, K, []));
    assert(isequal(x, y) && en == eny, 'call %d: the forms disagree', k);
  elseif (kind < 3)
    [E, f1, f2] = submodular_problem();
    x = rungcut_mex(E, f1, f2);
    assert(isa(x, 'int32') && isequal(size(x), [columns(f1) 1]), 'call %d: output of wrong class or size', k);
    if (mod(k, 16) == 0)
      assert(isequal(x, brute_lower_cut(E, f1, f2)), 'call %d: not the lower cut', k);
    end
  elseif (kind == 3)
    [E, f1, f2] = submodular_problem();
    rungcut_mex(E, f1, f2);  % no output requested: the result goes to ans
  elseif (kind < 6)
    [args, want] = bad_arguments(k);
    got = call_error(args);
    assert(strncmp(got, want, numel(want)), 'call %d: error [%s], expected [%s]', k, got, want);
  else
    [args, line] = failing_solve(k);
    out = evalc('got = call_error(args);');
    assert(strcmp(got, ['rungcut_mex: ' char(10) 'terminated.']), 'call %d: error [%s]', k, got);
    assert(! isempty(strfind(out, line)), 'call %d: window [%s], expected [%s]', k, out, line);
  end
end

function msg = call_error(args)
  msg = '';
  try
    rungcut_mex(args{:});
  catch err
    msg = err.message;
  end
end

function kb = rss_kb()
  s = fileread('/proc/self/status');
  kb = str2double(regexp(s, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
end

function n = open_fds()
  n = numel(readdir('/proc/self/fd'));
end

% A random problem with submodular tables: row and column terms plus second differences <= 0.
function [E, f1, f2] = submodular_problem()
  K = randi([1 4]); nV = randi([1 (7 - K)]); nE = randi([2 6]);
  E = int32(randi([0 nV - 1], 2, nE));
  f1 = int32(randi([-20 20], K, nV));
  f2 = zeros(K, K, nE);
  for e = 1:nE
    c = -randi([0 5], K, K) .* (rand(K, K) < 0.6); c(1, :) = 0; c(:, 1) = 0;
    f2(:, :, e) = cumsum(cumsum(c, 1), 2) + randi([-9 9], K, 1) + randi([-9 9], 1, K);
  end
  f2 = int32(f2);
end

% Every kind of argument the gateway refuses, with the beginning of its error text.
function [args, want] = bad_arguments(k)
  E = int32([0 1; 1 2]); f1 = int32([0 3 1; 2 0 1]); f2 = int32(zeros(2, 2, 2));
  prefix = ['rungcut_mex: maxflow::mex::maxflow(E,q,g)::input error:' char(10)];
  others = {@double, @single, @int8, @uint32, @int64, @logical, @(a) char(a + 48), @(a) {a}, ...
            @(a) struct('a', a), @(a) sparse(double(a))};
  cast = others{randi(numel(others))};
  switch (mod(floor(k / 8), 22))
    case 0
      n = randi([0 6]); while (n == 3 || n == 4) n = randi([0 6]); end
      all = {E, f1, f2, E, f1, f2};
      args = all(1:n); want = [prefix '3 input arguments expected.'];
    case 1
      args = {cast(E), f1, f2}; want = [prefix 'E must be int32.'];
    case 2
      args = {int32(zeros(2, 2, 2)), f1, f2}; want = [prefix 'E must be 2d.'];
    case 3
      args = {E, cast(f1), f2}; want = [prefix 'q must be int32.'];
      % A cell is a data term of its own, checked by its own messages.
      if (iscell(args{2})) want = 'rungcut_mex: f1 as a cell must be {D, y}, {D, y, s} or {F, idx}'; end
    case 4
      args = {E, int32(zeros(2, 3, 2)), f2}; want = [prefix 'q must be 2d.'];
    case 5
      args = {E, f1, cast(f2)}; want = [prefix 'g must be int32.'];
    case 6
      args = {int32([0; 1]), f1, int32(zeros(2, 2, 1, 2))}; want = [prefix 'g must be 3d.'];
    case 7
      args = {int32([0 -1; 1 0]), f1, int32(zeros(2, 2, 5))}; want = 'rungcut_mex: Negative vertex index in E';
    case 8
      args = {E, f1, int32(zeros(2, 2, 3))}; want = 'rungcut_mex: f2 has wrong number of edges';
    case 9
      args = {E, f1, int32(zeros(3, 2, 2))}; want = 'rungcut_mex: f2(:,:,i) must be K x K';
    case 10
      args = {int32([0 3; 1 0]), f1, f2}; want = 'rungcut_mex: Maximal vertex index in E exeeds size of f1';
    case 11
      args = {int32(zeros(2, 0)), int32(zeros(2, 0)), int32(zeros(2, 2, 0))};
      want = 'rungcut_mex: Maximal vertex index in E exeeds size of f1';
    case 12
      args = {int32([0 1]), f1, f2}; want = 'rungcut_mex: E must have 2 rows';
    case 13
      args = {int32(zeros(2, 0)), int32(zeros(0, 3)), int32(zeros(0, 0, 0))};
      want = 'rungcut_mex: f1 must have at least one row';
    case 14
      args = {int32([0 1; 1 0; 9 9]), f1, f2}; want = 'rungcut_mex: Maximal vertex index in E exeeds size of f1';
    case 15
      args = {E, f1, f2, E}; want = [prefix 'w cannot be given with a 3d g: w scales one K x K table g.'];
    case 16
      args = {E, f1, f2(:, :, 1), cast(int32([1 1]))}; want = [prefix 'w must be int32.'];
    case 17
      args = {E, f1, f2(:, :, 1), int32([1 1; 1 1])}; want = [prefix 'w must be a vector.'];
    case 18
      args = {E, f1, f2(:, :, 1), int32([1 1 1])}; want = 'rungcut_mex: w has 3 weights but E has 2 edges (columns)';
    case 19
      args = {E, f1, f2(:, :, 1), int32([1 -1])}; want = 'rungcut_mex: Negative weight in w at edge 1';
    case 20
      args = {E, f1, int32(zeros(3)), int32([1 1])}; want = 'rungcut_mex: T must be K x K with K = 2 rows of f1; T is 3 x 3';
    otherwise
      args = {cast(E), cast(f1), cast(f2)}; want = [prefix 'E must be int32.'];
  end
end

% Calls whose solve fails, with the line the window must show.
function [args, line] = failing_solve(k)
  E = int32([0 1; 1 0]); f1 = int32([0 3; 2 0]);
  switch (mod(floor(k / 8), 6))
    case 0
      f2 = int32(zeros(2, 2, 2)); f2(2, 2, 2) = 1;
      line = 'exception negative capacity at edge 1=(1,0)';
    case 1
      f2 = int32(zeros(2, 2, 2)); f2(2, 1, 1) = intmax('int32');
      line = 'exception cost too large at edge 0:';
    case 2
      f1 = int32([intmax('int32') 0; intmin('int32') 0]); f2 = int32(zeros(2, 2, 2));
      line = 'exception cost too large at vertex 0:';
    case 3
      f2 = int32(zeros(3, 3, 2)); f2(3, 3, 1) = 1; f1 = int32(zeros(3, 2));
      line = 'exception negative capacity at edge 0=(1,3)';
    case 4
      args = {E, f1, int32([0 1; 1 0]), int32([3 intmax('int32')])};
      line = 'exception cost too large at edge 1:';
      return;
    otherwise
      args = {E, f1, int32([0 0; 0 1]), int32([0 2])};
      line = 'exception negative capacity at edge 1=(1,0)';
      return;
  end
  args = {E, f1, f2};
end

% The lower cut by enumeration: all labellings at once, the smallest label of every minimiser.
function best = brute_lower_cut(E, f1, f2)
  [K, nV] = size(f1); E = double(E) + 1; f1 = double(f1); f2 = double(f2);
  codes = 0:K^nV - 1;
  X = mod(floor(codes ./ (K .^ (0:nV - 1))'), K);      % nV x count, labels 0..K-1
  pick = @(A, idx) reshape(A(idx), size(idx));  % keeps the index's shape also for a vector A
  en = sum(pick(f1, X + 1 + K * (0:nV - 1)'), 1);
  for e = 1:columns(E)
    en += pick(f2, X(E(1, e), :) + 1 + K * X(E(2, e), :) + K * K * (e - 1));
  end
  m = min(en);
  best = int32(min(X(:, en == m), [], 2));
end

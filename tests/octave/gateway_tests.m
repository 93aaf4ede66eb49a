function gateway_tests()
  % Checks [x, en] = rungcut_mex(E, f1, f2), rungcut_mex(E, f1, T) and rungcut_mex(E, f1, T, w) from
  % Octave: argument errors in order with their exact texts, the output arrays, random problems against
  % brute force in every form, and the log files.
  work = tempname(); mkdir(work); old = cd(work);
  cleanup = onCleanup(@() cd(old));
  mkdir('log');

  usage = sprintf(['Input: int32 E[2:n_edges], int32 f1[K:n_verticies], int32 f2[K:K:n_edges].\n', ...
                   'Output: int32 x[n_verticies] is a lower cut.']);
  prefix = sprintf('maxflow::mex::maxflow(E,q,g)::input error:\n');
  E = int32([0; 1]); f1 = int32([0 3; 2 0]); f2 = int32(zeros(2, 2, 2));
  E2 = int32([0 1; 1 0]);
  cases = {
    {{E, f1}, [prefix 'E must be int32' '.' char(10)], 'count'}
    {{double(E2), f1, f2}, [prefix 'E must be int32.' char(10)], 'class of E'}
    {{int32(zeros(2, 2, 2)), f1, f2}, [prefix 'E must be 2d.' char(10)], 'dims of E'}
    {{E2, double(f1), f2}, [prefix 'q must be int32.' char(10)], 'class of f1'}
    {{E2, int32(zeros(2, 2, 2)), f2}, [prefix 'q must be 2d.' char(10)], 'dims of f1'}
    {{E2, f1, double(f2)}, [prefix 'g must be int32.' char(10)], 'class of f2'}
    {{E, f1, int32(zeros(2, 2, 1, 2))}, [prefix 'g must be 3d.' char(10)], 'g with 4 dimensions'}
    {{E, f1, int32(zeros(2, 2, 1, 2)), int32(1)}, [prefix 'g must be 3d.' char(10)], 'g with 4 dimensions and w'}
    {{E2, f1, f2, int32([1 1])}, [prefix 'w cannot be given with a 3d g: w scales one K x K table g.' char(10)], 'w with a stack'}
    {{E2, f1, f2, [1 1]}, [prefix 'w cannot be given with a 3d g: w scales one K x K table g.' char(10)], 'double w with a stack'}
    {{E2, f1, int32(zeros(2)), [1 1]}, [prefix 'w must be int32.' char(10)], 'class of w'}
    {{E2, f1, int32(zeros(2)), single([1 1])}, [prefix 'w must be int32.' char(10)], 'single w'}
    {{E2, f1, int32(zeros(2)), int32([1 1; 1 1])}, [prefix 'w must be a vector.' char(10)], 'w a matrix'}
    {{E2, f1, int32(zeros(2)), int32(ones(1, 1, 2))}, [prefix 'w must be a vector.' char(10)], 'w 3-d'}
    {{E2, f1, int32(zeros(2)), int32([1 1]), int32([1 1])}, [prefix '3 input arguments expected.' char(10)], 'five arguments'}
    {{int32([0 -1; 1 0]), f1, int32(zeros(3)), int32([-1 1 1])}, 'Negative vertex index in E', '-1 before a wrong table and weights'}
    {{E2, f1, int32(zeros(3))}, 'T must be K x K with K = 2 rows of f1; T is 3 x 3', 'one table, K x K'}
    {{E2, f1, int32(zeros(2, 3)), int32([1 1 -1])}, 'T must be K x K with K = 2 rows of f1; T is 2 x 3', 'table before weights'}
    {{E2, f1, int32(zeros(2)), int32([1 1 1])}, 'w has 3 weights but E has 2 edges (columns)', 'too many weights'}
    {{E2, f1, int32(zeros(2)), int32(-1)}, 'w has 1 weights but E has 2 edges (columns)', 'count before sign'}
    {{int32([0 2; 1 0]), f1, int32(zeros(2)), int32([0 -3])}, 'Negative weight in w at edge 1', 'weights before the largest id'}
    {{int32([0 2; 1 0]), f1, int32(zeros(2)), int32([0 3])}, 'Maximal vertex index in E exeeds size of f1', 'id nV with weights'}
    {{int32(zeros(2, 0)), int32(zeros(2, 0)), int32(zeros(2, 2, 0))}, 'Maximal vertex index in E exeeds size of f1', 'nV = 0'}
    {{int32([0 -1; 1 0]), f1, int32(zeros(2, 2, 5))}, 'Negative vertex index in E', '-1 before a wrong f2'}
    {{E2, f1, int32(zeros(2, 2, 3))}, 'f2 has wrong number of edges', 'edges'}
    {{E2, f1, int32(zeros(3, 2, 2))}, 'f2(:,:,i) must be K x K', 'K x K'}
    {{int32([0 2; 1 0]), f1, f2}, 'Maximal vertex index in E exeeds size of f1', 'id nV'}
  };
  cases{1}{2} = [prefix '3 input arguments expected.' char(10)];
  for k = 1:numel(cases)
    c = cases{k};
    [msg, id] = call_error(c{1});
    want = c{2};
    if (strncmp(want, prefix, numel(prefix)))
      want = [want usage];
    end
    assert(strcmp(msg, ['rungcut_mex: ' want]), 'case "%s": got [%s]', c{3}, msg);
    assert(strcmp(id, 'rungcut:argument'), 'case "%s": identifier [%s]', c{3}, id);
  end

  % Three rows: the third is scanned for ids but is not an edge end, and a warning says so.
  lastwarn('');
  x = rungcut_mex(int32([0 1; 1 0; 5 5]), int32([0 0 0 0 0 0; 1 1 1 1 1 1]), f2);
  assert(isequal(size(x), [6 1]) && isa(x, 'int32'));
  [wmsg, wid] = lastwarn();
  assert(strcmp(wid, 'rungcut:extraRows') && strcmp(wmsg, 'rungcut_mex: E has 3 rows: only rows 1 and 2 are used (E must be 2 x nE)'), ...
         'warning [%s] [%s]', wid, wmsg);
  compact_form_messages();
  error_identifiers();
  thread_setting();
  assert(strcmp(call_error({int32([0 1; 1 0; 6 0]), f1, f2}), 'rungcut_mex: Maximal vertex index in E exeeds size of f1'));

  % Non-submodular table: the window shows the reduction's text, the error is "\nterminated.".
  bad = int32(zeros(2, 2, 2)); bad(2, 2, 2) = 1;
  out = evalc('msg = call_error({E2, f1, bad});');
  assert(strcmp(msg, ['rungcut_mex: ' char(10) 'terminated.']), 'got [%s]', msg);
  assert(! isempty(strfind(out, 'exception negative capacity at edge 1=(1,0)')), 'window: [%s]', out);
  clear y;
  try
    y = rungcut_mex(E2, f1, bad);
  catch
  end
  assert(! exist('y', 'var'), 'nothing is assigned on failure');

  % nE = 0, K = 1, nlhs = 0.
  x = rungcut_mex(int32(zeros(2, 0)), int32([3 0 4; 1 5 4; 1 1 4]), int32(zeros(3, 3, 0)));
  assert(isequal(x, int32([1; 0; 0])));
  x = rungcut_mex(E2, int32([4 5 6]), int32(zeros(1, 1, 2)));
  assert(isequal(x, int32([0; 0; 0])));
  rungcut_mex(E2, f1, f2);
  assert(isequal(ans, rungcut_mex(E2, f1, f2)));

  % One edge: its K x K x 1 table is 2-d and solves as the table of every edge.
  [x, en] = rungcut_mex(E, f1, int32(zeros(2, 2, 1)));
  assert(isequal(x, int32([0; 1])) && en == 0);
  [x, en] = rungcut_mex(E, f1, int32([0 5; 5 0]));
  assert(isequal(x, int32([1; 1])) && en == 2);

  % The energy output is a real double scalar.
  [x, en] = rungcut_mex(E2, f1, f2);
  assert(isa(en, 'double') && isreal(en) && isequal(size(en), [1 1]) && en == 0);

  % E with fewer than two rows and f1 without rows are refused before the reduction.
  assert(! isempty(strfind(call_error({int32([0 1]), f1, f2}), 'E must have 2 rows')));
  assert(! isempty(strfind(call_error({int32(zeros(2, 0)), int32(zeros(0, 3)), int32(zeros(0, 0, 0))}), 'f1 must have at least one row')));

  % Random small problems against brute force.
  rand('seed', 1); randn('seed', 1);
  for round = 1:150
    [E, f1, f2] = random_problem();
    [best, emin] = brute_lower_cut(E, f1, f2);
    [x, en] = rungcut_mex(E, f1, f2);
    assert(isequal(x, best) && en == emin, 'round %d', round);
  end

  % One table with weights against the stack of the weighted tables and brute force: weights of 0,
  % loops and repeated edges.
  for round = 1:150
    [E, f1, f2] = random_problem();
    K = rows(f1); nE = columns(E);
    T = int32(zeros(K));
    if (nE > 0)
      T = f2(:, :, 1);
    end
    w = int32(randi([0 3], 1, nE) .* (rand(1, nE) < 0.7));
    stack = reshape(bsxfun(@times, T, reshape(w, 1, 1, [])), K, K, nE);
    [best, emin] = brute_lower_cut(E, f1, stack);
    [x, en] = rungcut_mex(E, f1, T, w);
    assert(isequal(x, best) && en == emin, 'weighted round %d', round);
    [y, eny] = rungcut_mex(E, f1, stack);
    assert(isequal(x, y) && en == eny, 'weighted round %d: stack', round);
    [best, emin] = brute_lower_cut(E, f1, repmat(T, [1 1 nE]));
    [x, en] = rungcut_mex(E, f1, T);
    assert(isequal(x, best) && en == emin, 'shared round %d', round);
  end

  % A diagnostic written during a call reaches log/output.txt and the window: the labelling's memory,
  % a big allocation after the edge list's.
  n = 3000000;
  out = evalc('x = rungcut_mex(int32([0; 1]), int32([zeros(1, n); ones(1, n)]), int32(zeros(2, 2)));');
  assert(numel(x) == n && all(x == 0));
  assert(! isempty(strfind(out, 'Big allocation')), 'window: [%s]', out);
  txt = fileread('log/output.txt');
  assert(! isempty(strfind(txt, 'Big allocation 11.44Mb.')), 'log: [%s]', txt);
  assert(exist('log/out1.txt', 'file') == 2 && exist('log/errors.log', 'file') == 2);

  % Unloading after many calls, failed ones included, reports no leak.
  clear rungcut_mex;
  assert(isempty(strfind(fileread('log/errors.log'), 'Memory leaks detected')));

  % Without a log directory the calls still work and nothing is created.
  bare = tempname(); mkdir(bare); cd(bare);
  clear rungcut_mex;
  x = rungcut_mex(E2, int32([0 3; 2 0]), int32(zeros(2, 2, 2)));
  assert(isequal(x, int32([0; 1])));
  assert(! exist('log', 'dir'));
  cd(work);
  printf('gateway tests passed\n');
end

function [msg, id] = call_error(args)
  msg = ''; id = '';
  try
    rungcut_mex(args{:});
  catch err
    msg = err.message; id = err.identifier;
  end
end

% The compact forms name the argument at fault with both sizes; an E of more than two rows draws a
% warning in every form, which warning('off', id) silences; the stack form keeps its texts.
function compact_form_messages()
  E = int32([0 1; 1 2]); Et = E'; Et(3, :) = [2 0];   % E transposed: three edges as rows
  f1 = int32([0 2 1; 3 0 1]); f1t = f1';              % K = 2, nV = 3, and transposed
  T = int32([0 1; 1 0]);
  rows3 = 'rungcut_mex: E has 3 rows: only rows 1 and 2 are used (E must be 2 x nE)';
  cases = {
    % arguments, error, warning, what
    {{E, f1t, T}, 'T must be K x K with K = 3 rows of f1; T is 2 x 2 (is f1 transposed?)', '', 'f1 transposed, T'}
    {{E, f1t, T, int32([1 1])}, 'T must be K x K with K = 3 rows of f1; T is 2 x 2 (is f1 transposed?)', '', 'f1 transposed, T and w'}
    {{E, f1t, int32(zeros(2, 2, 2))}, 'f2(:,:,i) must be K x K', '', 'f1 transposed, stack'}
    {{E, f1, int32(zeros(2, 3))}, 'T must be K x K with K = 2 rows of f1; T is 2 x 3', '', 'T not square'}
    {{E, f1, T, int32([1 1 1])}, 'w has 3 weights but E has 2 edges (columns)', '', 'weights of another count'}
    {{Et, f1, T, int32([1 1 1])}, 'w has 3 weights but E has 2 edges (columns) (is E transposed? E must be 2 x nE)', '', 'E transposed, T and w'}
    {{Et, f1, T}, '', rows3, 'E transposed, T'}
    {{Et, f1, int32(zeros(2, 2, 2))}, '', rows3, 'E transposed, stack of its columns'}
    {{Et, f1, int32(zeros(2, 2, 3))}, 'f2 has wrong number of edges', '', 'E transposed, stack of its rows'}
    {{E, f1, T, int32([1 1])}, '', '', 'a right call'}
  };
  for k = 1:numel(cases)
    c = cases{k};
    lastwarn('');
    evalc('[msg, id] = call_error(c{1});');
    [wmsg, wid] = lastwarn();
    if (isempty(c{2}))
      assert(isempty(msg), '%s: error [%s]', c{4}, msg);
    else
      assert(strcmp(msg, ['rungcut_mex: ' c{2}]) && strcmp(id, 'rungcut:argument'), '%s: [%s] [%s]', c{4}, id, msg);
    end
    if (isempty(c{3}))
      assert(isempty(wmsg), '%s: warning [%s]', c{4}, wmsg);
    else
      assert(strcmp(wid, 'rungcut:extraRows') && strcmp(wmsg, c{3}), '%s: warning [%s] [%s]', c{4}, wid, wmsg);
    end
  end
  old = warning('off', 'rungcut:extraRows');
  lastwarn('');
  rungcut_mex(Et, f1, T);
  assert(isempty(lastwarn()), 'the warning can be turned off');
  warning(old);
end

% RUNGCUT_THREADS, read at each call: the labelling does not depend on it, and a value that is not a
% positive integer is an argument error.
function thread_setting()
  old = getenv('RUNGCUT_THREADS');
  restore = onCleanup(@() setenv('RUNGCUT_THREADS', old));
  n = 48; K = 8; E = rungcut_grid_edges([n n], 4);
  rand('seed', 5); obs = randi([0 K - 1], 1, n * n);
  f1 = int32(3 * bsxfun(@minus, (0:K - 1)', obs) .^ 2); T = rungcut_convex_f2(K, 'tv');
  unsetenv('RUNGCUT_THREADS');
  want = rungcut_mex(E, f1, T);
  for v = {'1', '3', '16', ''}
    setenv('RUNGCUT_THREADS', v{1});
    assert(isequal(rungcut_mex(E, f1, T), want), 'RUNGCUT_THREADS=%s', v{1});
  end
  for v = {'0', 'four', '2.5', '4096'}
    setenv('RUNGCUT_THREADS', v{1});
    [msg, id] = call_error({E, f1, T});
    assert(strcmp(id, 'rungcut:argument') && strcmp(msg, sprintf('rungcut_mex: RUNGCUT_THREADS must be a positive integer of at most 1024; it is "%s"', v{1})), ...
           '[%s] [%s]', id, msg);
  end
end

% Every class of failure below the argument checks carries its identifier; the texts stay as they are.
% (Exhausted memory and interrupts have tests of their own, under a memory limit and with a signal.)
function error_identifiers()
  terminated = ['rungcut_mex: ' char(10) 'terminated.'];
  K = 1000; [a, b] = ndgrid(0:K - 1);
  cases = {
    % arguments, identifier, error, start of the window's line
    {{int32([0; 1]), int32([0 0; 0 0]), int32([0 0; 0 1])}, 'rungcut:notSubmodular', terminated, 'exception negative capacity at edge 0=(0,1)'}
    {{int32([0; 1]), int32([0 0; 0 0]), int32([0 2^30; 2^30 0])}, 'rungcut:range', terminated, 'exception cost too large at edge 0'}
    {{int32([0; 1]), int32([0 0; 0 2^30]), int32([0 0; 2^30 2^30])}, 'rungcut:range', terminated, 'exception cost too large at vertex 1'}
    % 1100 edges of a quadratic table with 1000 labels need more arcs than an int counts.
    {{int32(repmat([0; 1], 1, 1100)), int32(zeros(K, 2)), int32((a - b) .^ 2)}, 'rungcut:tooLarge', terminated, 'exception problem too large'}
    {{int32(zeros(2, 0)), int32(zeros(0, 2^31)), int32(zeros(0, 0))}, 'rungcut:tooLarge', 'rungcut_mex: array extent or index exceeds the 32-bit int range of this module', ''}
  };
  for k = 1:numel(cases)
    c = cases{k};
    out = evalc('[msg, id] = call_error(c{1});');
    assert(strcmp(id, c{2}) && strcmp(msg, c{3}), 'case %d: [%s] [%s]', k, id, msg);
    if (isempty(c{4}))
      shown = isempty(out);
    else
      shown = strncmp(out, c{4}, numel(c{4}));
    end
    assert(shown, 'case %d: window [%s]', k, out);
  end
end

function [E, f1, f2] = random_problem()
  K = randi([1 4]); nV = randi([1 (7 - K)]); nE = randi([0 6]);
  E = int32(randi([0 nV - 1], 2, nE));
  f1 = int32(randi([0 3], K, nV));
  f2 = zeros(K, K, nE);
  for e = 1:nE
    c = -randi([0 3], K, K) .* (rand(K, K) < 0.5); c(1, :) = 0; c(:, 1) = 0;
    f2(:, :, e) = cumsum(cumsum(c, 1), 2) + randi([0 3], K, 1) + randi([0 3], 1, K);
  end
  f2 = int32(f2);
  if (nE >= 3)
    E(2, 1) = E(1, 1);   % a loop
    E(:, 2) = E(:, 3);   % a repeated edge
  end
end

function [best, emin] = brute_lower_cut(E, f1, f2)
  [K, nV] = size(f1); E = double(E); f1 = double(f1); f2 = double(f2);
  emin = Inf; best = [];
  for code = 0:K^nV - 1
    x = mod(floor(code ./ K .^ (0:nV - 1)), K)';
    en = sum(f1(sub2ind(size(f1), x' + 1, 1:nV)));
    for e = 1:size(E, 2)
      en += f2(x(E(1, e) + 1) + 1, x(E(2, e) + 1) + 1, e);
    end
    if (en < emin)
      emin = en; best = x;
    elseif (en == emin)
      best = min(best, x);
    end
  end
  best = int32(best);
end

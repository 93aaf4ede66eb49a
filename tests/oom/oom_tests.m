function oom_tests()
  % Out of memory in Octave: run under an address-space limit (see octave_oom.sh), calls whose network or
  % pool memory cannot be had end with the module's error, and later calls in the same process work.
  work = tempname(); mkdir(work); old = cd(work);
  cleanup = onCleanup(@() cd(old));
  mkdir('log');
  limits = fileread('/proc/self/limits');
  limit = str2double(regexp(limits, 'Max address space\s+(\d+)', 'tokens', 'once'){1});
  assert(isfinite(limit), 'the test needs an address-space limit');
  E = int32([0 1; 1 2]); f1 = int32([0 3 1; 2 0 1]); f2 = int32(zeros(2, 2, 2));
  want = rungcut_mex(E, f1, f2);

  % The network's arc arrays: 20 labels and convex tables give 361 arc pairs (two arcs of 12 bytes)
  % per edge.
  K = 20; nE = ceil(2 * room(limit) / (361 * 24));
  [a, b] = ndgrid(0:K - 1);
  big2 = repmat(int32((a - b) .^ 2), [1 1 nE]);
  bigE = int32(mod([0:nE - 1; 1:nE], 1000));
  expect_out_of_memory({bigE, int32(zeros(K, 1000)), big2});
  clear big2 bigE;
  assert(isequal(rungcut_mex(E, f1, f2), want), 'a call after the failure is wrong');

  % The pool: two labels without edges, the incidence index of each vertex takes 48 bytes.
  nV = ceil(room(limit) / 40);
  expect_out_of_memory({int32(zeros(2, 0)), int32(zeros(2, nV)), int32(zeros(2, 2, 0))});
  assert(isequal(rungcut_mex(E, f1, f2), want), 'a call after the failure is wrong');

  clear rungcut_mex;
  log = fileread('log/errors.log');
  assert(isempty(strfind(log, 'Memory leaks detected')), 'log/errors.log: [%s]', log);
  printf('out-of-memory tests passed\n');
end

function r = room(limit)
  s = fileread('/proc/self/status');
  r = limit - 1024 * str2double(regexp(s, 'VmSize:\s*(\d+)', 'tokens', 'once'){1});
end

function expect_out_of_memory(args)
  msg = ''; id = '';
  out = evalc('try, rungcut_mex(args{:}); catch err, msg = err.message; id = err.identifier; end');
  assert(strcmp(msg, ['rungcut_mex: ' char(10) 'terminated.']), 'error [%s]', msg);
  assert(strcmp(id, 'rungcut:outOfMemory'), 'identifier [%s]', id);
  assert(! isempty(regexp(out, 'exception (Not enough memory!|std::bad_alloc)', 'once')), 'window [%s]', out);
end

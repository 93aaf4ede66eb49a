function sparse_tests()
  % The sparse conversions on Octave's own sparse matrices.
  A = sparse(logical([1 0; 0 1; 1 0]));
  r = sparse_probe('bool', A);
  assert(isequal(r, {int32([0; 2]), int32(1)}));
  r = sparse_probe('bool', sparse([1 2 3], [1 1 3], true(1, 3), 4, 3));  % an all-false middle column
  assert(numel(r) == 3 && isequal(r{1}, int32([0; 1])) && isempty(r{2}) && isequal(r{3}, int32(2)));
  assert(isempty(sparse_probe('bool', sparse(logical(zeros(3, 0))))));

  % Explicit zeros are dropped by sparse(); the stored values come back in column order.
  D = sparse([1 3 2 4], [1 1 2 2], [2.5 -1 0 4], 4, 2);
  v = sparse_probe('double', D);
  assert(isequal(v, {[2.5; -1], 4}));
  v = sparse_probe('double', complex(D, 3 * spones(D)));
  assert(isequal(v, {[2.5; -1], 4}));

  % Written back: 0 and -0 become 1e-8, the pattern is unchanged.
  B = sparse_probe('write', D, {[0; -0], 7});
  assert(isequal(spones(B), spones(D)));
  assert(full(B(1, 1)) == 1e-8 && full(B(3, 1)) == 1e-8 && full(B(4, 2)) == 7);
  assert(strcmp(probe_error('write', D, {[1; 2]}), ...
                'sparse_probe: write_sp_varray2: the source holds fewer vectors or values than the sparse matrix has columns or stored entries'));

  % Class before sparsity, with the platform's class names.
  assert(strcmp(probe_error('bool', full(A)), 'sparse_probe: Sparse input array is expected.'));
  assert(strcmp(probe_error('bool', D), 'sparse_probe: Type b expected instead of type double provided.'));
  assert(strcmp(probe_error('double', A), 'sparse_probe: Type d expected instead of type logical provided.'));
  assert(strcmp(probe_error('double', int32([1 2])), 'sparse_probe: Type d expected instead of type int32 provided.'));
  printf('sparse tests passed\n');
end

function msg = probe_error(varargin)
  msg = '';
  try
    sparse_probe(varargin{:});
  catch err
    msg = err.message;
  end
end

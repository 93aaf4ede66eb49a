function [en, unary, pairwise] = rungcut_energy(E, f1, f2, x)
% RUNGCUT_ENERGY  Energy of a labelling under the costs that rungcut_mex takes.
%
%   EN = RUNGCUT_ENERGY(E, F1, F2, X) is the energy
%
%       sum over vertices v of F1(X(v)+1, v) + sum over edges e of F2(X(s)+1, X(t)+1, e),
%
%   with s = E(1,e)+1 and t = E(2,e)+1, of any labelling X (nV labels in 0..K-1, in a vector
%   of any numeric class), for instance the result of rungcut_mex or a labelling to compare it
%   with. E, F1 and F2 are the arguments of rungcut_mex (any numeric class here; a single
%   K x K table serves one edge). EN is a double and exact up to 2^53.
%
%   [EN, UNARY, PAIRWISE] = RUNGCUT_ENERGY(...) also returns the two sums separately.
%
%   Example:
%     x = rungcut_mex(E, f1, f2);
%     fprintf('minimum energy %d\n', rungcut_energy(E, f1, f2, x));
%
%   See also RUNGCUT_MEX, RUNGCUT_GRID_EDGES, RUNGCUT_CONVEX_F2.

  if (nargin ~= 4)
    error('rungcut_energy: expected rungcut_energy(E, F1, F2, X)');
  end
  [K, nV] = size(f1);
  if (ndims(f1) ~= 2)
    error('rungcut_energy: F1 must be a K x nV matrix');
  end
  nE = size(E, 2);
  if (numel(x) ~= nV)
    error('rungcut_energy: X has %d labels but F1 has %d columns (vertices)', numel(x), nV);
  end
  x = double(reshape(x, [], 1));
  if (any(x < 0 | x > K - 1 | x ~= round(x)))
    error('rungcut_energy: the labels in X must be integers in 0..K-1 = 0..%d', K - 1);
  end
  if (nE > 0 && (size(E, 1) < 2 || ndims(E) ~= 2))
    error('rungcut_energy: E must be a 2 x nE edge list');
  end
  if (size(f2, 1) ~= K || size(f2, 2) ~= K || size(f2, 3) ~= nE)
    error('rungcut_energy: F2 must be K x K x nE = %d x %d x %d', K, K, nE);
  end
  ids = double(E(1:min(2, end), :));
  if (any(ids(:) < 0 | ids(:) >= nV))
    error('rungcut_energy: the vertex ids in E must lie in 0..nV-1 = 0..%d', nV - 1);
  end
  unary = sum(double(f1((1:nV)' * K - K + x + 1)));
  if (nE > 0)
    s = reshape(x(ids(1, :) + 1), [], 1);
    t = reshape(x(ids(2, :) + 1), [], 1);
    pairwise = sum(double(f2(s + 1 + K * t + K * K * (0:nE - 1)')));
  else
    pairwise = 0;
  end
  en = unary + pairwise;
end

%!test
%! % A hand-worked case: two vertices, three labels, one edge stored twice (once with zeros).
%! E = int32([0 0; 1 1]);
%! f1 = int32([4 0; 1 3; 0 5]);
%! t = int32([0 1 2; 1 0 1; 2 1 0]);
%! f2 = cat(3, t, zeros(3, 'int32'));
%! [en, u, p] = rungcut_energy(E, f1, f2, int32([2; 0]));
%! assert([en u p], [2 0 2]);
%! assert(rungcut_energy(E, f1, f2, [1 1]), 4);
%! assert(rungcut_energy(E(:, 1), f1, t, [2 1]), 4);
%! assert(rungcut_energy(int32(zeros(2, 0)), f1, zeros(3, 3, 0), [0 0]), 4);

%!test
%! % Against an explicit loop on random problems, and the module's result is never worse than
%! % any other labelling tried.
%! rand('seed', 3);
%! for trial = 1:30
%!   K = randi([1 4]); nV = randi([1 6]); nE = randi([2 7]);
%!   E = int32(randi([0 nV - 1], 2, nE));
%!   f1 = int32(randi([-5 9], K, nV));
%!   f2 = rungcut_convex_f2(K, 'quadratic', randi([0 3], 1, nE));
%!   x = randi([0 K - 1], nV, 1);
%!   want = 0;
%!   for v = 1:nV
%!     want = want + double(f1(x(v) + 1, v));
%!   end
%!   for e = 1:nE
%!     want = want + double(f2(x(E(1, e) + 1) + 1, x(E(2, e) + 1) + 1, e));
%!   end
%!   assert(rungcut_energy(E, f1, f2, x), want);
%!   assert(rungcut_energy(E, f1, f2, rungcut_mex(E, f1, f2)) <= want);
%! end

%!error <X has 3 labels but F1 has 2 columns> rungcut_energy(int32([0; 1]), ones(2, 2), ones(2), [0 1 1])
%!error <integers in 0..K-1 = 0..1> rungcut_energy(int32([0; 1]), ones(2, 2), ones(2), [0 2])
%!error <F2 must be K x K x nE = 2 x 2 x 1> rungcut_energy(int32([0; 1]), ones(2, 2), ones(3), [0 1])
%!error <vertex ids in E must lie in 0..nV-1 = 0..1> rungcut_energy(int32([0; 2]), ones(2, 2), ones(2), [0 1])
%!error <expected rungcut_energy> rungcut_energy(1, 2, 3)

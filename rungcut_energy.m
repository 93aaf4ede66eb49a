function [en, unary, pairwise] = rungcut_energy(E, f1, f2, w, x)
% RUNGCUT_ENERGY  Energy of a labelling under the costs that rungcut_mex takes, in any of its forms.
%
%   EN = RUNGCUT_ENERGY(E, F1, T, X) is the energy
%
%       sum over vertices v of F1(X(v)+1, v) + sum over edges e of T(X(s)+1, X(t)+1),
%
%   with s = E(1,e)+1 and t = E(2,e)+1, of any labelling X (nV labels in 0..K-1, in a vector
%   of any numeric class), T being one K x K table for every edge.
%
%   EN = RUNGCUT_ENERGY(E, F1, T, W, X) weights the table per edge: the pairwise sum is over
%   W(e) * T(X(s)+1, X(t)+1), W holding one weight per edge.
%
%   EN = RUNGCUT_ENERGY(E, F1, F2, X) with a K x K x nE stack F2 takes the table F2(:,:,e) for
%   edge e.
%
%   These are the forms of rungcut_mex, so X may be its result or a labelling to compare it with
%   (rungcut_mex returns the energy of its own result as a second output, [x, en]). E, F1, T,
%   F2 and W may be of any numeric class here. EN is a double, summed in double: exact while
%   every product W(e)*T(a,b) and every partial sum stays below 2^53 in magnitude (the second
%   output of rungcut_mex is exact for any costs).
%
%   [EN, UNARY, PAIRWISE] = RUNGCUT_ENERGY(...) also returns the two sums separately.
%
%   Example:
%     T = rungcut_convex_f2(K, 'tv');  w = int32(20 * ones(1, size(E, 2)));
%     [x, en] = rungcut_mex(E, f1, T, w);
%     fprintf('minimum energy %d, that of the all-zero labelling %d\n', en, ...
%             rungcut_energy(E, f1, T, w, zeros(size(x))));
%
%   See also RUNGCUT_MEX, RUNGCUT_GRID_EDGES, RUNGCUT_CONVEX_F2.

  if (nargin == 4)
    x = w;
    w = [];
  elseif (nargin ~= 5)
    error('rungcut_energy: expected rungcut_energy(E, F1, T, X), rungcut_energy(E, F1, T, W, X) or rungcut_energy(E, F1, F2, X)');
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
  shared = ndims(f2) == 2;
  if (size(f2, 1) ~= K || size(f2, 2) ~= K || (~shared && size(f2, 3) ~= nE))
    error('rungcut_energy: F2 must be one K x K table or a K x K x nE stack, K = %d, nE = %d', K, nE);
  end
  if (nargin == 5)
    if (~shared)
      error('rungcut_energy: W scales one K x K table; a K x K x nE stack takes no weights');
    end
    if (numel(w) ~= nE)
      error('rungcut_energy: W has %d weights but E has %d edges', numel(w), nE);
    end
  end
  ids = double(E(1:min(2, end), :));
  if (any(ids(:) < 0 | ids(:) >= nV))
    error('rungcut_energy: the vertex ids in E must lie in 0..nV-1 = 0..%d', nV - 1);
  end
  unary = sum(double(f1((1:nV)' * K - K + x + 1)));
  if (nE > 0)
    s = reshape(x(ids(1, :) + 1), [], 1);
    t = reshape(x(ids(2, :) + 1), [], 1);
    if (shared)
      terms = f2(s + 1 + K * t);
    else
      terms = f2(s + 1 + K * t + K * K * (0:nE - 1)');
    end
    if (isempty(w))
      pairwise = sum(double(terms));
    else
      pairwise = sum(double(reshape(w, [], 1)) .* double(terms));
    end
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

%!test
%! % The three forms against an explicit loop: one table, one table with weights (0 among them),
%! % the stack; loops and repeated edges included, and the rungcut_mex energy output agrees.
%! rand('seed', 4);
%! for trial = 1:40
%!   K = randi([1 4]); nV = randi([1 5]); nE = randi([0 7]);
%!   E = int32(randi([0 nV - 1], 2, nE));
%!   if (nE >= 2)
%!     E(:, 2) = E(:, 1);                  % a repeated edge
%!     E(2, 1) = E(1, 1);                  % a loop
%!   end
%!   f1 = int32(randi([-9 9], K, nV));
%!   T = rungcut_convex_f2(K, @(d) (d - randi([-1 1])) .^ 2 + randi([0 2]) * abs(d) - 3);
%!   w = int32(randi([0 4], 1, nE) .* (rand(1, nE) < 0.8));
%!   x = randi([0 K - 1], 1, nV);
%!   want_u = sum(double(f1((0:nV - 1) * K + x + 1)));
%!   want_1 = 0; want_w = 0;
%!   for e = 1:nE
%!     t = double(T(x(E(1, e) + 1) + 1, x(E(2, e) + 1) + 1));
%!     want_1 = want_1 + t;
%!     want_w = want_w + double(w(e)) * t;
%!   end
%!   [en, u, p] = rungcut_energy(E, f1, T, x);
%!   assert([en u p], [want_u + want_1, want_u, want_1]);
%!   [en, u, p] = rungcut_energy(E, f1, T, w, x);
%!   assert([en u p], [want_u + want_w, want_u, want_w]);
%!   stack = bsxfun(@times, T, reshape(w, 1, 1, []));
%!   assert(rungcut_energy(E, f1, stack, x), want_u + want_w);
%!   assert(rungcut_energy(E, f1, double(T), double(w'), int8(x')), want_u + want_w);
%!   [y, en] = rungcut_mex(E, f1, T, w);
%!   assert(rungcut_energy(E, f1, T, w, y), en);
%! end

%!test
%! % Products of large weights and table entries stay exact below 2^53.
%! E = int32([0; 1]); f1 = zeros(2, 2, 'int32');
%! T = int32([0 2^30 + 1; 0 0]); w = int32(2^22 - 1);
%! assert(rungcut_energy(E, f1, T, w, [0 1]), (2^30 + 1) * (2^22 - 1));
%! assert(rungcut_energy([E E], f1, T, [w w], [0 1]), 2 * (2^30 + 1) * (2^22 - 1));

%!error <X has 3 labels but F1 has 2 columns> rungcut_energy(int32([0; 1]), ones(2, 2), ones(2), [0 1 1])
%!error <integers in 0..K-1 = 0..1> rungcut_energy(int32([0; 1]), ones(2, 2), ones(2), [0 2])
%!error <F2 must be one K x K table or a K x K x nE stack, K = 2, nE = 1> rungcut_energy(int32([0; 1]), ones(2, 2), ones(3), [0 1])
%!error <F2 must be one K x K table or a K x K x nE stack, K = 2, nE = 1> rungcut_energy(int32([0; 1]), ones(2, 2), ones(2, 2, 2), [0 1])
%!error <W has 1 weights but E has 2 edges> rungcut_energy(int32([0 1; 1 0]), ones(2, 2), ones(2), 3, [0 1])
%!error <a K x K x nE stack takes no weights> rungcut_energy(int32([0 1; 1 0]), ones(2, 2), ones(2, 2, 2), [1 1], [0 1])
%!error <vertex ids in E must lie in 0..nV-1 = 0..1> rungcut_energy(int32([0; 2]), ones(2, 2), ones(2), [0 1])
%!error <expected rungcut_energy> rungcut_energy(1, 2, 3)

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
%   In place of T, with W or without, the prior by offset: a vector P of 2K-1 values (more than
%   one) with T(a+1, b+1) = P(a - b + K), as RUNGCUT_CONVEX_F2(K, G, 'offset') makes it.
%
%   In place of F1, the data term by offsets or by columns, in a cell:
%     {D, Y}      D holds 2K-1 costs (so K = (numel(D) + 1) / 2), Y one observation in 0..K-1
%                 per vertex, in an array of any shape (nV = numel(Y)):
%                 F1(k+1, v+1) = D(k - Y(v+1) + K), D at the offset d = k - Y(v+1)
%     {D, Y, S}   the same weighted per vertex: F1(k+1, v+1) = S(v+1) * D(k - Y(v+1) + K),
%                 S holding one weight, 0 or more, per observation
%     {F, IDX}    F a K x M matrix (at least 2 rows and 2 columns), IDX one 0-based column in
%                 0..M-1 per vertex: F1(:, v+1) = F(:, IDX(v+1) + 1)
%   A cell of two whose first element is a vector is {D, Y}; a single column F reads as D, so
%   pass it as [F F]. K comes from the data term; T, P or F2 must agree with it.
%
%   These are the forms of rungcut_mex, so X may be its result or a labelling to compare it with
%   (rungcut_mex returns the energy of its own result as a second output, [x, en]). E, F1, T,
%   F2, W and the parts of the cells may be of any numeric class here. EN is a double, summed in
%   double: exact while every product W(e)*T(a,b) or S(v)*D(d) and every partial sum stays below
%   2^53 in magnitude (the second output of rungcut_mex is exact for any costs). The forms by
%   offset and by column form no K x nV or K x K array: beyond copying D, F or P, the work and
%   memory are O(nV + nE), whatever K.
%
%   [EN, UNARY, PAIRWISE] = RUNGCUT_ENERGY(...) also returns the two sums separately.
%
%   Example:
%     T = rungcut_convex_f2(K, 'tv');  w = int32(20 * ones(1, size(E, 2)));
%     [x, en] = rungcut_mex(E, f1, T, w);
%     fprintf('minimum energy %d, that of the all-zero labelling %d\n', en, ...
%             rungcut_energy(E, f1, T, w, zeros(size(x))));
%
%   Example: a 16-bit image I denoised with the data term |k - I| and total variation, by offset:
%     K = 65536;  D = int32(abs(-(K-1):(K-1)));  P = 20 * rungcut_convex_f2(K, 'tv', 'offset');
%     [x, en] = rungcut_mex(E, {D, int32(I)}, P);
%     rungcut_energy(E, {D, int32(I)}, P, I(:)) - en     % what smoothing gained over I itself
%
%   See also RUNGCUT_MEX, RUNGCUT_GRID_EDGES, RUNGCUT_CONVEX_F2.

  if (nargin == 4)
    x = w;
    w = [];
  elseif (nargin ~= 5)
    error('rungcut_energy: expected rungcut_energy(E, F1, T, X), rungcut_energy(E, F1, T, W, X) or rungcut_energy(E, F1, F2, X)');
  end
  if (iscell(f1))
    data = data_term(f1);
    K = data.K;
    nV = data.nV;
  else
    [K, nV] = size(f1);
    if (ndims(f1) ~= 2)
      error('rungcut_energy: F1 must be a K x nV matrix');
    end
  end
  nE = size(E, 2);
  if (numel(x) ~= nV)
    if (iscell(f1))
      error('rungcut_energy: X has %d labels but %s has %d entries, one per vertex', ...
            numel(x), data.pick_name, nV);
    end
    error('rungcut_energy: X has %d labels but F1 has %d columns (vertices)', numel(x), nV);
  end
  x = double(reshape(x, [], 1));
  if (any(x < 0 | x > K - 1 | x ~= round(x)))
    error('rungcut_energy: the labels in X must be integers in 0..K-1 = 0..%d', K - 1);
  end
  if (nE > 0 && (size(E, 1) < 2 || ndims(E) ~= 2))
    error('rungcut_energy: E must be a 2 x nE edge list');
  end
  % As in rungcut_mex: a vector of more than one value is P; at K = 1, P and T are the same 1 x 1.
  by_offset = isvector(f2) && numel(f2) > 1;
  if (by_offset)
    shared = true;
    if (numel(f2) ~= 2 * K - 1)
      error('rungcut_energy: P must hold 2K-1 = %d values for the K = %d labels of the data term; it has %d', ...
            2 * K - 1, K, numel(f2));
    end
  else
    shared = ndims(f2) == 2;
    if (size(f2, 1) ~= K || size(f2, 2) ~= K || (~shared && size(f2, 3) ~= nE))
      error('rungcut_energy: F2 must be one K x K table or a K x K x nE stack, K = %d, nE = %d', K, nE);
    end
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
  if (~iscell(f1))
    unary = sum(double(f1((1:nV)' * K - K + x + 1)));
  elseif (data.by_offset)
    unary = sum(data.scale .* data.costs(x - data.pick + K));
  else
    unary = sum(data.costs(x + 1 + K * data.pick));
  end
  if (nE > 0)
    s = reshape(x(ids(1, :) + 1), [], 1);
    t = reshape(x(ids(2, :) + 1), [], 1);
    if (by_offset)
      terms = f2(s - t + K);
    elseif (shared)
      terms = f2(s + 1 + K * t);
    else
      terms = f2(s + 1 + K * t + K * K * (0:nE - 1)');
    end
    if (isempty(w))
      pairwise = sum(double(terms));
    else
      pairwise = sum(double(reshape(w, [], 1)) .* double(reshape(terms, [], 1)));
    end
  else
    pairwise = 0;
  end
  en = unary + pairwise;
end

function data = data_term(c)
  % Checks a data term by offsets, {D, Y} or {D, Y, S}, or by columns, {F, IDX}, and returns K, nV
  % and the parts as double columns: the costs (D, or F as a whole), the observation or column of
  % every vertex, and for {D, Y, S} the weights (1 otherwise).
  n = numel(c);
  if (n ~= 2 && n ~= 3)
    error('rungcut_energy: a cell F1 must be {D, Y}, {D, Y, S} or {F, IDX}; it has %d elements', n);
  end
  names = {'D', 'Y', 'S'};
  first = c{1};
  % As in rungcut_mex: {F, IDX} needs an F of 2 rows and 2 columns or more, all else is {D, Y}.
  data.by_offset = n == 3 || size(first, 1) < 2 || numel(first) < 2 * size(first, 1);
  if (~data.by_offset)
    names = {'F', 'IDX'};
  end
  for k = 1:n
    if (~(isnumeric(c{k}) || islogical(c{k})) || ~isreal(c{k}))
      error('rungcut_energy: %s in the cell F1 must be a real numeric array; it is a %s', ...
            names{k}, class(c{k}));
    end
  end
  pick = double(reshape(c{2}, [], 1));
  data.nV = numel(pick);
  if (data.by_offset)
    data.pick_name = 'Y';
    if (mod(numel(first), 2) == 0)
      error('rungcut_energy: D must hold 2K-1 costs, an odd number; it has %d', numel(first));
    end
    if (sum(size(first) ~= 1) > 1)
      error('rungcut_energy: D must be a vector of 2K-1 costs; it is %s', extents(first));
    end
    data.K = (numel(first) + 1) / 2;
    data.costs = double(reshape(first, [], 1));
    bad = find(~(pick >= 0 & pick <= data.K - 1 & pick == round(pick)), 1);
    if (~isempty(bad))
      error('rungcut_energy: the observations in Y must be integers in 0..K-1 = 0..%d (K from D); Y(%d) is %g', ...
            data.K - 1, bad, pick(bad));
    end
    data.scale = 1;
    if (n == 3)
      data.scale = double(reshape(c{3}, [], 1));
      if (numel(data.scale) ~= data.nV)
        error('rungcut_energy: S has %d weights but Y has %d observations', numel(data.scale), data.nV);
      end
      bad = find(~(data.scale >= 0), 1);
      if (~isempty(bad))
        error('rungcut_energy: the weights in S must be 0 or more; S(%d) is %g', bad, data.scale(bad));
      end
    end
  else
    data.pick_name = 'IDX';
    if (ndims(first) ~= 2)
      error('rungcut_energy: F must be a K x M matrix; it is %s', extents(first));
    end
    [data.K, m] = size(first);
    data.costs = double(first);
    bad = find(~(pick >= 0 & pick <= m - 1 & pick == round(pick)), 1);
    if (~isempty(bad))
      error('rungcut_energy: IDX must hold 0-based columns of F, integers in 0..M-1 = 0..%d; IDX(%d) is %g', ...
            m - 1, bad, pick(bad));
    end
  end
  data.pick = pick;
end

function text = extents(a)
  text = regexprep(sprintf('%d x ', size(a)), ' x $', '');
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

%!function f1 = dense_offsets(D, y, s)
%!  % The K x nV costs of {D, y, s}, element by element.
%!  K = (numel(D) + 1) / 2; nV = numel(y);
%!  f1 = zeros(K, nV);
%!  for v = 1:nV
%!    for k = 0:K - 1
%!      f1(k + 1, v) = double(s(v)) * double(D(k - double(y(v)) + K));
%!    end
%!  end
%!endfunction

%!function T = dense_prior(p)
%!  % The K x K table of the prior by offset, element by element.
%!  K = (numel(p) + 1) / 2;
%!  T = zeros(K);
%!  for a = 0:K - 1
%!    for b = 0:K - 1
%!      T(a + 1, b + 1) = p(a - b + K);
%!    end
%!  end
%!endfunction

%!test
%! % The data term by offsets ({D, Y}, {D, Y, S}) and by columns ({F, IDX}), and the prior by
%! % offset P, with and without W, give what their dense F1 and T give: random problems with loops,
%! % repeated edges, zero weights, image-shaped Y and IDX, rows and columns, mixed classes.
%! rand('seed', 31);
%! for trial = 1:60
%!   K = randi([1 5]); nV = randi([0 7]); nE = randi([0 8]) * (nV > 0);
%!   E = int32(randi([0 max(nV - 1, 0)], 2, nE));
%!   if (nE >= 3)
%!     E(2, 1) = E(1, 1); E(:, 3) = E(:, 2);
%!   end
%!   shapes = {[1 nV], [nV 1]};
%!   if (mod(nV, 2) == 0 && nV > 0)
%!     shapes{end + 1} = [2 nV / 2];
%!   end
%!   shape = shapes{randi(numel(shapes))};
%!   D = int32(randi([-9 9], 1, 2 * K - 1));
%!   y = int32(reshape(randi([0 K - 1], 1, nV), shape));
%!   sv = int32(reshape(randi([0 4], 1, nV), shape));
%!   g = cumsum(cumsum(randi([0 3], 1, 2 * K - 1))) + randi([-3 3]) * (-(K - 1):(K - 1));
%!   P = int32(g - min(g) - randi([0 3]));
%!   w = int32(randi([0 4], 1, nE));
%!   x = randi([0 K - 1], shape);
%!   T = dense_prior(P);
%!   datas = {{D, y}, dense_offsets(D, y, ones(1, nV)); {D', y, sv}, dense_offsets(D, y, sv); ...
%!            {double(D), double(y), double(sv)}, dense_offsets(D, y, sv)};
%!   if (K >= 2)
%!     M = randi([2 4]);
%!     F = int32(randi([-9 9], K, M));
%!     idx = int32(reshape(randi([0 M - 1], 1, nV), shape));
%!     datas(end + 1, :) = {{F, idx}, double(F(:, double(idx(:)) + 1))};
%!   end
%!   for k = 1:rows(datas)
%!     cells = datas{k, 1}; f1 = datas{k, 2};
%!     [en, u, pw] = rungcut_energy(E, cells, T, x);
%!     [wen, wu, wpw] = rungcut_energy(E, f1, T, x);
%!     assert([en u pw], [wen wu wpw]);
%!     [en, u, pw] = rungcut_energy(E, cells, P, x);
%!     assert([en u pw], [wen wu wpw]);
%!     assert(rungcut_energy(E, cells, double(P'), int8(x)), wen);
%!     [en, u, pw] = rungcut_energy(E, cells, P, w, x);
%!     [wen, wu, wpw] = rungcut_energy(E, f1, T, w, x);
%!     assert([en u pw], [wen wu wpw]);
%!     assert(rungcut_energy(E, f1, P, w', x), wen);
%!     stack = bsxfun(@times, T, reshape(double(w), 1, 1, []));
%!     assert(rungcut_energy(E, cells, reshape(stack, K, K, nE), x), wen);
%!   end
%! end

%!test
%! % A hand-worked case of each form: three vertices in a chain, K = 3.
%! E = int32([0 1; 1 2]);
%! D = int32([4 1 0 2 5]);                  % costs of d = -2..2, d the label minus the observation
%! y = int32([2 0 1]);
%! x = [1 1 2];                             % d = -1, 1, 1: costs 1, 2, 2
%! P = int32([3 1 0 1 3]);                  % a - b = 0 and -1: costs 0 and 1
%! [en, u, pw] = rungcut_energy(E, {D, y}, P, x);
%! assert([en u pw], [6 5 1]);
%! assert(rungcut_energy(E, {reshape(D, 1, 1, []), reshape(y, 1, 1, [])}, P, x), 6);
%! assert(rungcut_energy(E, {D, y, int32([2 0 3])}, P, int32([5 7]), x), 2 + 0 + 6 + 7);
%! F = int32([0 5; 1 6; 2 7]);              % columns: the costs of labels 0..2
%! assert(rungcut_energy(E, {F, int32([1 0 1])}, P, x), 6 + 1 + 7 + 1);
%! % K = 1: P and T are both the single value.
%! assert(rungcut_energy(E, {int32(7), [0 0 0]}, int32(2), [0 0 0]), 21 + 4);

%!test
%! % K = 65536 on a 512 x 512 grid: the forms by offset never build the K x nV or K x K arrays
%! % (137 GB and 34 GB as doubles); against the energy computed directly.
%! K = 65536; sz = [512 512];
%! rand('seed', 32);
%! I = randi([0 K - 1], sz);
%! x = min(max(I + randi([-3 3], sz), 0), K - 1);
%! E = rungcut_grid_edges(sz, 4);
%! D = int32(abs(-(K - 1):(K - 1)));
%! P = 20 * rungcut_convex_f2(K, 'tv', 'offset');
%! S = randi([0 3], sz);
%! ids = double(E) + 1;
%! tv = 20 * sum(abs(x(ids(1, :)) - x(ids(2, :))));
%! [en, u, pw] = rungcut_energy(E, {D, uint16(I)}, P, x);
%! assert([u pw], [sum(abs(x(:) - I(:))), tv]);
%! assert(en, u + pw);
%! w = randi([0 2], 1, columns(E));
%! [en, u, pw] = rungcut_energy(E, {D, I, S}, P, w, x(:));
%! assert([u pw], [sum(S(:) .* abs(x(:) - I(:))), sum(w .* abs(x(ids(1, :)) - x(ids(2, :)))) * 20]);

%!error <X has 3 labels but F1 has 2 columns> rungcut_energy(int32([0; 1]), ones(2, 2), ones(2), [0 1 1])
%!error <integers in 0..K-1 = 0..1> rungcut_energy(int32([0; 1]), ones(2, 2), ones(2), [0 2])
%!error <F2 must be one K x K table or a K x K x nE stack, K = 2, nE = 1> rungcut_energy(int32([0; 1]), ones(2, 2), ones(3), [0 1])
%!error <F2 must be one K x K table or a K x K x nE stack, K = 2, nE = 1> rungcut_energy(int32([0; 1]), ones(2, 2), ones(2, 2, 2), [0 1])
%!error <W has 1 weights but E has 2 edges> rungcut_energy(int32([0 1; 1 0]), ones(2, 2), ones(2), 3, [0 1])
%!error <a K x K x nE stack takes no weights> rungcut_energy(int32([0 1; 1 0]), ones(2, 2), ones(2, 2, 2), [1 1], [0 1])
%!error <vertex ids in E must lie in 0..nV-1 = 0..1> rungcut_energy(int32([0; 2]), ones(2, 2), ones(2), [0 1])
%!error <expected rungcut_energy> rungcut_energy(1, 2, 3)
%!error <a cell F1 must be \{D, Y\}, \{D, Y, S\} or \{F, IDX\}; it has 1 elements> rungcut_energy(int32([0; 1]), {[1 0 1]}, [1 0 1], [0 1])
%!error <it has 4 elements> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1], [1 1], 1}, [1 0 1], [0 1])
%!error <D must hold 2K-1 costs, an odd number; it has 4> rungcut_energy(int32([0; 1]), {[1 0 0 1], [0 1]}, [1 0 1], [0 1])
%!error <D must hold 2K-1 costs, an odd number; it has 0> rungcut_energy(zeros(2, 0), {[], []}, [], [])
%!error <D must be a vector of 2K-1 costs; it is 3 x 3> rungcut_energy(int32([0; 1]), {ones(3, 3), [0 1], [1 1]}, [1 0 1], [0 1])
%!error <D must be a vector of 2K-1 costs; it is 1 x 3 x 3> rungcut_energy(int32([0; 1]), {ones(1, 3, 3), [0 1]}, [1 0 1], [0 1])
%!error <observations in Y must be integers in 0..K-1 = 0..1 \(K from D\); Y\(2\) is 2> rungcut_energy(int32([0; 1]), {[1 0 1], [0 2]}, [1 0 1], [0 1])
%!error <observations in Y must be integers in 0..K-1 = 0..1 \(K from D\); Y\(1\) is -1> rungcut_energy(int32([0; 1]), {[1 0 1], [-1 0]}, [1 0 1], [0 1])
%!error <observations in Y must be integers .*; Y\(2\) is 0.5> rungcut_energy(int32([0; 1]), {[1 0 1], [0 0.5]}, [1 0 1], [0 1])
%!error <S has 1 weights but Y has 2 observations> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1], 3}, [1 0 1], [0 1])
%!error <the weights in S must be 0 or more; S\(2\) is -1> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1], [1 -1]}, [1 0 1], [0 1])
%!error <the weights in S must be 0 or more; S\(1\) is NaN> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1], [NaN 1]}, [1 0 1], [0 1])
%!error <IDX must hold 0-based columns of F, integers in 0..M-1 = 0..2; IDX\(1\) is 3> rungcut_energy(int32([0; 1]), {ones(2, 3), [3 1]}, [1 0 1], [0 1])
%!error <F must be a K x M matrix; it is 2 x 2 x 2> rungcut_energy(int32([0; 1]), {ones(2, 2, 2), [0 1]}, [1 0 1], [0 1])
%!error <S in the cell F1 must be a real numeric array; it is a char> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1], 'ab'}, [1 0 1], [0 1])
%!error <IDX in the cell F1 must be a real numeric array; it is a cell> rungcut_energy(int32([0; 1]), {ones(2, 2), {0, 1}}, [1 0 1], [0 1])
%!error <X has 3 labels but Y has 2 entries, one per vertex> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1]}, [1 0 1], [0 1 1])
%!error <X has 1 labels but IDX has 2 entries, one per vertex> rungcut_energy(int32([0; 1]), {ones(2, 2), [0 1]}, [1 0 1], 0)
%!error <labels in X must be integers in 0..K-1 = 0..1> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1]}, [1 0 1], [0 2])
%!error <P must hold 2K-1 = 3 values for the K = 2 labels of the data term; it has 5> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1]}, [2 1 0 1 2], [0 1])
%!error <P must hold 2K-1 = 5 values for the K = 3 labels of the data term; it has 3> rungcut_energy(int32([0; 1]), ones(3, 2), [1 0 1]', 4, [0 1])
%!error <F2 must be one K x K table or a K x K x nE stack, K = 3, nE = 1> rungcut_energy(int32([0; 1]), {ones(1, 5), [0 1]}, ones(2), [0 1])
%!error <F2 must be one K x K table or a K x K x nE stack, K = 2, nE = 1> rungcut_energy(int32([0; 1]), {ones(2, 3), [0 1]}, ones(3), [0 1])
%!error <W has 2 weights but E has 1 edges> rungcut_energy(int32([0; 1]), {[1 0 1], [0 1]}, [1 0 1], [1 1], [0 1])
%!error <vertex ids in E must lie in 0..nV-1 = 0..1> rungcut_energy(int32([0; 2]), {[1 0 1], [0 1]}, [1 0 1], [0 1])

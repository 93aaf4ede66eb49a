function f2 = rungcut_convex_f2(K, g, w, varargin)
% RUNGCUT_CONVEX_F2  Pairwise cost table G(a - b) for rungcut_mex from a convex G, or W(e) * G(a - b) per edge.
%
%   T = RUNGCUT_CONVEX_F2(K, G) is the int32 K x K table
%
%       T(a+1, b+1) = G(a - b),    labels a, b in 0..K-1,
%
%   a being the label of the first vertex of an edge (E(1,e)) and b that of the second. Pass it
%   to rungcut_mex as the table of every edge, with per-edge weights W (int32, one per edge,
%   non-negative) or without them (weight 1 everywhere):
%
%       x = rungcut_mex(E, f1, T, int32(W));     % the table of edge e is W(e) * T
%
%   F2 = RUNGCUT_CONVEX_F2(K, G, W) is the int32 K x K x nE stack of the same tables times the
%   weights, one table per edge, F2(a+1, b+1, e) = W(e) * G(a - b) with nE = numel(W); it gives
%   the same result in rungcut_mex as the table with the weights, but takes 4*K^2 bytes per
%   edge (2 GB for a 1024 x 1024 image at K = 16). Use it to change single tables afterwards.
%
%   P = RUNGCUT_CONVEX_F2(K, G, 'offset') is the same prior by offset: the int32 row vector of
%   the 2K-1 values
%
%       P(d + K) = G(d),    d = -(K-1)..K-1,   so that T(a+1, b+1) = P(a - b + K),
%
%   P(1) being the cost of a - b = -(K-1) and P(K) that of a = b. rungcut_mex takes it in place
%   of T, with per-edge weights or without them:
%
%       x = rungcut_mex(E, {D, y}, P, int32(W));   % the table of edge e is W(e) * T
%
%   No K x K array is built: P takes 8*K bytes where T takes 4*K^2 (512 KB against 16 GB at
%   K = 65536, the labels of a 16-bit image), and its checks take time in proportion to K.
%   The weights stay with rungcut_mex, so 'offset' takes no W.
%
%   G is the cost of a label difference:
%
%     'tv'         G(d) = |d|, the total variation (edge-preserving smoothing)
%     'quadratic'  G(d) = d^2 (smooth results, strong penalty on jumps)
%     a function handle, called once with the row vector -(K-1):(K-1) of all differences and
%                  returning one value per difference, e.g. the Huber function with threshold 2,
%                  @(d) (abs(d) <= 2) .* d.^2 + (abs(d) > 2) .* (4*abs(d) - 4)
%     a vector of the 2K-1 values G(-(K-1)), ..., G(K-1)
%
%   Such a table is submodular, as rungcut_mex requires, exactly when G is convex on the
%   integers -(K-1)..K-1, i.e. G(d-1) - 2*G(d) + G(d+1) >= 0 for every interior d (and the
%   weights are non-negative). G need not be symmetric or zero at 0.
%
%   The module's costs are int32, so the values of G and the weights are rounded to the nearest
%   integers first; the rounded G must still be convex (scale G up if rounding breaks it, e.g.
%   10*d.^2 instead of 0.1*d.^2, and scale the unary costs alike).
%
%   Refused, with a message naming the cause: a G that is not convex (truncated priors such as
%   min(|d|, T) are not, and no exact graph cut exists for them), values of G beyond the int32
%   range, and with W negative, NaN or infinite weights and products W(e)*G(d) beyond the int32
%   range. (rungcut_mex itself checks the products of its weights with the table or with P.)
%   The same checks hold for P. With K = 65536, 'quadratic' reaches 65535^2, beyond the int32
%   range, and is refused; 'tv' and a Huber function fit.
%
%   Example: an edge-weighted total variation on a 4-connected grid of a gray image I, with weaker
%   smoothing across its strong intensity edges (weights round(20 * exp(-dI^2 / 200))):
%     E = rungcut_grid_edges(size(I), 4);
%     x = rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), rungcut_contrast_weights(I, E, 20, 10));
%
%   Example: a quadratic prior on an 8-connected grid, diagonal edges weighted by 1/length:
%     [E, len] = rungcut_grid_edges(size(I), 8);
%     x = rungcut_mex(E, f1, rungcut_convex_f2(K, 'quadratic'), int32(round(6 ./ len)));
%
%   Example: total variation of weight 20 on a 16-bit image I (K = 65536 levels), with the data
%   term |k - I| by offset, {D, y}: D and P hold 2K-1 values, y one per pixel, and no array
%   of K values per pixel is built:
%     K = 65536;  D = int32(abs(-(K-1):(K-1)));
%     E = rungcut_grid_edges(size(I), 4);
%     x = rungcut_mex(E, {D, int32(I)}, 20 * rungcut_convex_f2(K, 'tv', 'offset'));
%
%   See also RUNGCUT_MEX, RUNGCUT_GRID_EDGES, RUNGCUT_CONTRAST_WEIGHTS, RUNGCUT_ENERGY.

  if (nargin == 4 && ischar(varargin{1}) && strcmpi(varargin{1}, 'offset'))
    error('rungcut_convex_f2: ''offset'' takes no W: pass the weights to rungcut_mex beside P');
  end
  if (nargin ~= 2 && nargin ~= 3)
    error(['rungcut_convex_f2: expected rungcut_convex_f2(K, G), rungcut_convex_f2(K, G, W) ' ...
           'or rungcut_convex_f2(K, G, ''offset'')']);
  end
  by_offset = nargin == 3 && ischar(w);
  if (by_offset && ~strcmpi(w, 'offset'))
    error(['rungcut_convex_f2: unknown option ''%s'': the third argument is W, the edge weights, ' ...
           'or ''offset'' for the vector P'], w);
  end
  if (~isnumeric(K) || ~isscalar(K) || ~isreal(K) || K < 1 || K ~= round(K))
    error('rungcut_convex_f2: K, the number of labels, must be a positive integer');
  end
  K = double(K);
  d = -(K - 1):(K - 1);
  if (ischar(g))
    switch (lower(g))
      case 'tv'
        gv = abs(d);
      case 'quadratic'
        gv = d .^ 2;
      otherwise
        error('rungcut_convex_f2: unknown G ''%s'': use ''tv'', ''quadratic'', a function handle or a vector', g);
    end
  elseif (isa(g, 'function_handle'))
    gv = g(d);
    if (numel(gv) ~= numel(d))
      error(['rungcut_convex_f2: G returned %d values for the %d label differences -(K-1):(K-1); ' ...
             'write it element-wise (.^, .*, abs, min)'], numel(gv), numel(d));
    end
  elseif (isnumeric(g) || islogical(g))
    if (numel(g) ~= numel(d))
      error('rungcut_convex_f2: a vector G must hold 2*K-1 = %d values, G(-(K-1)) to G(K-1); it has %d', ...
            numel(d), numel(g));
    end
    gv = g;
  else
    error('rungcut_convex_f2: G must be ''tv'', ''quadratic'', a function handle or a vector');
  end
  gv = reshape(gv, 1, []);
  if (~isnumeric(gv) && ~islogical(gv) || ~isreal(gv) || ~all(isfinite(double(gv))))
    error('rungcut_convex_f2: the values of G must be real and finite');
  end
  graw = double(gv);
  gv = round(graw);
  dd = gv(1:end - 2) - 2 * gv(2:end - 1) + gv(3:end);
  bad = find(dd < 0, 1);
  if (~isempty(bad))
    at = d(bad + 1);
    if (all(graw(1:end - 2) - 2 * graw(2:end - 1) + graw(3:end) >= 0))
      error(['rungcut_convex_f2: G is convex but rounded to integers it is not (at d = %d); ' ...
             'scale G up, and the unary costs alike'], at);
    end
    error(['rungcut_convex_f2: G is not convex at d = %d: G(d-1) - 2*G(d) + G(d+1) = %g < 0, ' ...
           'so the tables would not be submodular'], at, dd(bad));
  end

  if (nargin == 2 || by_offset)
    gmax = max(abs(gv));
    if (gmax > double(intmax('int32')))
      error('rungcut_convex_f2: G reaches %.0f, beyond the int32 range of %d; scale G down', ...
            gmax, intmax('int32'));
    end
    if (by_offset)
      f2 = int32(gv);
    else
      [a, b] = ndgrid(0:K - 1, 0:K - 1);
      f2 = int32(gv(a - b + K));
    end
    return;
  end

  if (~(isnumeric(w) || islogical(w)) || ~isreal(w))
    error('rungcut_convex_f2: W must be a real vector of edge weights');
  end
  w = round(double(reshape(w, 1, [])));
  e = find(~isfinite(w), 1);
  if (~isempty(e))
    error('rungcut_convex_f2: weight %d is not finite', e);
  end
  e = find(w < 0, 1);
  if (~isempty(e))
    error('rungcut_convex_f2: weight %d is negative (%g); weights must be non-negative', e, w(e));
  end
  [wmax, e] = max([0, w]);
  gmax = max(abs(gv));
  if (wmax * gmax > double(intmax('int32')))
    error(['rungcut_convex_f2: W(%d)*G reaches %.0f, beyond the int32 range of %d; ' ...
           'scale the weights or G down'], e - 1, wmax * gmax, intmax('int32'));
  end

  [a, b] = ndgrid(0:K - 1, 0:K - 1);
  table = int32(gv(a - b + K));
  f2 = bsxfun(@times, table, reshape(int32(w), 1, 1, []));
end

%!test
%! % Without weights: the one K x K table, equal to the table of an edge of weight 1; the module
%! % gives the same labelling with it and weights as with the stack.
%! T = rungcut_convex_f2(3, 'tv');
%! assert(class(T), 'int32');
%! assert(T, int32([0 1 2; 1 0 1; 2 1 0]));
%! assert(rungcut_convex_f2(4, 'quadratic'), rungcut_convex_f2(4, 'quadratic', 1));
%! assert(rungcut_convex_f2(3, [4 1 0 2 5]), int32([0 1 4; 2 0 1; 5 2 0]));
%! assert(rungcut_convex_f2(1, 'tv'), int32(0));
%! assert(rungcut_convex_f2(2, [0 0 2147483647]), int32([0 0; 2147483647 0]));
%! rand('seed', 8);
%! for trial = 1:20
%!   K = randi([1 5]); nV = randi([1 6]); nE = randi([0 8]);
%!   E = int32(randi([0 nV - 1], 2, nE)); f1 = int32(randi([0 30], K, nV));
%!   w = randi([0 5], 1, nE);
%!   [x, en] = rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), int32(w));
%!   [y, eny] = rungcut_mex(E, f1, reshape(rungcut_convex_f2(K, 'tv', w), K, K, nE));
%!   assert([x; en], [y; eny]);
%! end

%!test
%! % The definition, with the first vertex's label down the rows.
%! f2 = rungcut_convex_f2(3, 'tv', [1 2 0]);
%! assert(class(f2), 'int32');
%! assert(size(f2), [3 3 3]);
%! assert(f2(:, :, 1), int32([0 1 2; 1 0 1; 2 1 0]));
%! assert(f2(:, :, 2), 2 * f2(:, :, 1));
%! assert(f2(:, :, 3), zeros(3, 'int32'));
%! q = rungcut_convex_f2(4, 'quadratic', [3 1]);
%! assert(q(4, 1, 1), int32(27));
%! assert(q(:, :, 2), int32(((0:3)' - (0:3)) .^ 2));
%! asym = rungcut_convex_f2(3, [4 1 0 2 5], [1 1]);
%! assert(asym(:, :, 1), int32([0 1 4; 2 0 1; 5 2 0]));

%!test
%! % Random convex G (sums of shifted hinges and parabolas) and weights: the stated formula holds,
%! % every table passes the submodularity test of rungcut_mex, and the module solves them.
%! rand('seed', 7);
%! for trial = 1:40
%!   K = randi([1 6]); nE = randi([2 5]);
%!   c = randi([-2 2]); s = rand() * 3; t = randi([0 3]);
%!   g = @(d) s * (d - c) .^ 2 + t * max(d - c, 0) + 5;
%!   w = rand(1, nE) * 4;
%!   f2 = rungcut_convex_f2(K, @(d) 10 * g(d), w);
%!   d2 = diff(diff(double(f2), 1, 1), 1, 2);
%!   assert(all(d2(:) <= 0));
%!   [a, b, e] = ndgrid(0:K - 1, 0:K - 1, 1:nE);
%!   want = reshape(round(w(e(:))), size(e)) .* round(10 * g(a - b));
%!   assert(double(f2), want);
%!   E = int32(randi([0 3], 2, nE));
%!   x = rungcut_mex(E, int32(randi([0 20], K, 4)), f2);
%!   assert(all(x >= 0 & x < K));
%! end

%!test
%! % Function handles and the K = 1 corner.
%! f2 = rungcut_convex_f2(5, @(d) abs(d - 1), ones(1, 2));
%! assert(f2(:, :, 1), int32(abs((0:4)' - (0:4) - 1)));
%! assert(rungcut_convex_f2(1, 'tv', [2 3]), zeros(1, 1, 2, 'int32'));
%! assert(size(rungcut_convex_f2(4, 'tv', zeros(1, 0))), [4 4 0]);
%! % Weights are rounded; 0.4 rounds to 0.
%! assert(rungcut_convex_f2(2, 'tv', [0.4 1.6])(:, :, 1:2), int32(cat(3, [0 0; 0 0], [0 2; 2 0])));

%!test
%! % By offset: the row P with T(a+1, b+1) = P(a - b + K) for the table T of the same G, for every
%! % kind of G; K = 1 gives the single value G(0).
%! rand('seed', 9);
%! for trial = 1:30
%!   K = randi([1 7]);
%!   c = randi([-2 2]); s = rand() * 3; t = randi([0 3]);
%!   gs = {'tv', 'quadratic', @(d) 10 * (s * (d - c) .^ 2 + t * max(d - c, 0)) - 7, ...
%!         cumsum(cumsum(randi([0 3], 2 * K - 1, 1))) - randi([0 50])};
%!   for k = 1:numel(gs)
%!     P = rungcut_convex_f2(K, gs{k}, 'offset');
%!     T = rungcut_convex_f2(K, gs{k});
%!     assert(class(P), 'int32');
%!     assert(size(P), [1, 2 * K - 1]);
%!     for a = 0:K - 1
%!       for b = 0:K - 1
%!         assert(P(a - b + K), T(a + 1, b + 1));
%!       end
%!     end
%!   end
%! end
%! assert(rungcut_convex_f2(1, @(d) d + 4, 'offset'), int32(4));
%! assert(rungcut_convex_f2(3, [4 1 0 2 5], 'OFFSET'), int32([4 1 0 2 5]));
%! assert(rungcut_convex_f2(2, [0 0 2147483647], 'offset'), int32([0 0 2147483647]));

%!test
%! % By offset at K = 65536 (a 16-bit image): 131071 values, no K x K array (which would take
%! % 16 GB as int32), and the checks still find a non-convex or too large G.
%! K = 65536;
%! P = rungcut_convex_f2(K, 'tv', 'offset');
%! assert(size(P), [1 131071]);
%! assert(P([1 K - 1 K K + 1 end]), int32([65535 1 0 1 65535]));
%! huber = @(d) (abs(d) <= 100) .* d .^ 2 + (abs(d) > 100) .* (200 * abs(d) - 10000);
%! P = rungcut_convex_f2(K, huber, 'offset');
%! assert(P([1 K - 100 K end]), int32([200 * 65535 - 10000, 10000, 0, 200 * 65535 - 10000]));
%! assert(all(diff(double(P), 2) >= 0));
%! msg = '';
%! try, rungcut_convex_f2(K, @(d) min(abs(d), 300), 'offset'); catch err, msg = err.message; end
%! assert(strncmp(msg, 'rungcut_convex_f2: G is not convex at d = -300', 46), msg);
%! msg = '';
%! try, rungcut_convex_f2(K, 'quadratic', 'offset'); catch err, msg = err.message; end
%! assert(strncmp(msg, 'rungcut_convex_f2: G reaches 4294836225, beyond the int32 range', 63), msg);

%!test
%! % The module gives the same labelling and energy with P as with the table T of the same G,
%! % with weights and without.
%! rand('seed', 10);
%! for trial = 1:30
%!   K = randi([1 5]); nV = randi([1 6]); nE = randi([0 8]);
%!   E = int32(randi([0 nV - 1], 2, nE)); f1 = int32(randi([0 30], K, nV));
%!   w = int32(randi([0 5], 1, nE));
%!   c = randi([-1 1]); t = randi([0 3]);
%!   g = @(d) (d - c) .^ 2 + t * abs(d);
%!   P = rungcut_convex_f2(K, g, 'offset'); T = rungcut_convex_f2(K, g);
%!   [x, en] = rungcut_mex(E, f1, P, w);
%!   [y, eny] = rungcut_mex(E, f1, T, w);
%!   assert({x, en}, {y, eny});
%!   [x, en] = rungcut_mex(E, f1, P');
%!   [y, eny] = rungcut_mex(E, f1, T);
%!   assert({x, en}, {y, eny});
%! end

%!error <G is not convex at d = -2> rungcut_convex_f2(4, @(d) min(abs(d), 2), [1 1])
%!error <G is not convex at d = 0> rungcut_convex_f2(3, [0 0 1 0 0], [1 1])
%!error <not convex at d = -2: .* = -3 < 0> rungcut_convex_f2(6, @(d) min(d .^ 2, 4), [1 1])
%!error <rounded to integers it is not \(at d = -1\)> rungcut_convex_f2(3, @(d) 0.5 * abs(d), [1 1])
%!error <weight 2 is negative> rungcut_convex_f2(3, 'tv', [1 -1])
%!error <weight 1 is not finite> rungcut_convex_f2(3, 'tv', [Inf 1])
%!error <weight 2 is not finite> rungcut_convex_f2(3, 'tv', [1 NaN])
%!error <W\(2\)\*G reaches 4294967294, beyond the int32 range> rungcut_convex_f2(3, 'tv', [1 2147483647])
%!error <beyond the int32 range> rungcut_convex_f2(100, 'quadratic', [300000 1])
%!error <real and finite> rungcut_convex_f2(3, @(d) d ./ 0, [1 1])
%!error <must hold 2\*K-1 = 5 values> rungcut_convex_f2(3, [1 0 1], [1 1])
%!error <returned 1 values> rungcut_convex_f2(3, @(d) 1, [1 1])
%!error <unknown G 'huber'> rungcut_convex_f2(3, 'huber', [1 1])
%!error <positive integer> rungcut_convex_f2(0, 'tv', [1 1])
%!error <positive integer> rungcut_convex_f2(2.5, 'tv', [1 1])
%!error <expected rungcut_convex_f2> rungcut_convex_f2(3)
%!error <G reaches 3000000000, beyond the int32 range> rungcut_convex_f2(2, [0 0 3e9])
%!error <G is not convex at d = -2> rungcut_convex_f2(4, @(d) min(abs(d), 2))
%!error <G is not convex at d = 0> rungcut_convex_f2(3, [0 0 1 0 0], 'offset')
%!error <rounded to integers it is not \(at d = -1\)> rungcut_convex_f2(3, @(d) 0.5 * abs(d), 'offset')
%!error <G reaches 3000000000, beyond the int32 range> rungcut_convex_f2(2, [0 0 3e9], 'offset')
%!error <G reaches 2147483648, beyond the int32 range> rungcut_convex_f2(2, -2^31 * [1 1 1], 'offset')
%!error <must hold 2\*K-1 = 5 values> rungcut_convex_f2(3, [1 0 1], 'offset')
%!error <unknown option 'offsets': the third argument is W> rungcut_convex_f2(3, 'tv', 'offsets')
%!error <'offset' takes no W: pass the weights to rungcut_mex beside P> rungcut_convex_f2(3, 'tv', [1 1], 'offset')
%!error <expected rungcut_convex_f2> rungcut_convex_f2(3, 'tv', [1 1], 1)
%!error <positive integer> rungcut_convex_f2(0, 'tv', 'offset')

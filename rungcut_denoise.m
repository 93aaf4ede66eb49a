function J = rungcut_denoise(I, weight, varargin)
% RUNGCUT_DENOISE  Exact total-variation denoising of a gray image or volume by graph cuts.
%
%   J = RUNGCUT_DENOISE(I, WEIGHT) is the image J, of the class and size of I, that minimises
%
%       sum over pixels v of D(J(v) - I(v))  +  WEIGHT * sum over neighbours a, b of |J(a) - J(b)|
%
%   over all images of I's levels, with the quadratic data term D(d) = d^2 and the 4-connected
%   grid (6-connected for a volume). The minimum is exact, not an approximation: no level is
%   rounded or skipped. Where several images reach it, J is the lowest of them (at every pixel
%   the smallest value among all minimisers).
%
%   I is a gray image (H x W) or a volume (H x W x S; a 3-D array is always a volume) of class
%   uint8 (levels 0..255), uint16 (0..65535) or logical (0 and 1). Make a colour image gray
%   first, e.g. with rgb2gray, and convert a double image, e.g. with im2uint8 or uint8(255 * I).
%
%   WEIGHT is an integer, 0 or more; larger weights smooth more. It may also be a vector of one
%   weight per edge, of class int32 or double, in the order of the columns of the edge list E
%   that RUNGCUT_GRID_EDGES(size(I), CONN) makes: the sum then runs over W(e) * |J(a) - J(b)|
%   for the edges e = 1..size(E, 2). Such weights may follow the contrast of an image
%   (RUNGCUT_CONTRAST_WEIGHTS) or weaken the diagonals of an 8-connected grid, e.g.
%   round(WEIGHT ./ LEN) with [E, LEN] = rungcut_grid_edges(size(I), 8).
%
%   J = RUNGCUT_DENOISE(I, WEIGHT, NAME, VALUE, ...) takes these options:
%     'data'          the data term D: 'l2' (the default, D(d) = d^2), 'l1' (D(d) = |d|, which
%                     keeps edges and small features better and ignores outliers), or
%                     {'huber', T} with a positive integer T (D(d) = d^2 for |d| <= T and
%                     2*T*|d| - T^2 beyond: quadratic for small noise, linear for outliers)
%     'connectivity'  4 (the default) or 8 for an image; 6 (the default), 18 or 26 for a volume,
%                     the neighbourhoods of RUNGCUT_GRID_EDGES
%     'pixelweights'  S, one data weight per pixel, integers 0 or more, of the size of I (or one
%                     for all): the data term of pixel v becomes S(v) * D(J(v) - I(v)). A pixel
%                     of weight 0 has no data term; the prior alone fills it in (inpainting).
%
%   The units: D is in levels of I squared (or levels, for 'l1') and WEIGHT in levels. With
%   'l2', 25 suits a uint8 image with Gaussian noise of sigma 20, and the same image times 257
%   as uint16 needs 257 times the weight for the same smoothing. With 'l1', WEIGHT does not
%   scale with the levels: a uint8 image and the same image times 257 as uint16 give the same
%   result (times 257) with the same WEIGHT.
%
%   The work is one call of RUNGCUT_MEX on the grid, with the data term and the prior by offset
%   (no array grows with the number of levels K but the 2K-1 costs of D and of the prior), by
%   the module's level path: ceil(log2 K) rounds of binary cuts, 8 for uint8 and 16 for uint16
%   images. The memory is a few hundred bytes per pixel, whatever K.
%
%   The module's costs are int32. Where D exceeds that range (d^2 reaches 65535^2 for uint16
%   images), D is kept exact up to a difference R and continued linearly beyond it, with the
%   slope of its last step: D(R) + (D(R) - D(R-1)) * (|d| - R). R is the smallest difference
%   at which that step outweighs all the prior can gain from one pixel, the sum of the weights
%   of its edges divided by its pixel weight; then every minimiser stays within R of I at every
%   pixel of positive weight, where both costs agree, and the result is exact. Refused with a
%   message (identifier rungcut_denoise:range) when even this does not fit int32 (e.g. 'l2' at
%   16 bits with a WEIGHT above 9597 on a 4-connected grid, above 4798 on an 8-connected one,
%   or large pixel weights), and when a weight exceeds 536870911 (the module's networks hold
%   twice a weight). Argument errors carry the identifier rungcut_denoise:argument.
%
%   Example: a synthetic uint8 image with Gaussian noise of sigma 20, denoised (uint8() rounds
%   and clips the noisy values to 0..255)
%     [r, c] = ndgrid(1:256);
%     clean = uint8(60 + 100 * ((r - 128) .^ 2 + (c - 100) .^ 2 < 70 ^ 2) + 50 * (c > 180));
%     noisy = uint8(double(clean) + 20 * randn(256));
%     J = rungcut_denoise(noisy, 25);
%     imwrite([noisy, J], 'denoised.png');
%
%   Example: the same at 16 bits with the L1 data term, an 8-connected grid, and pixels whose
%   value is lost (here every 10th) filled in from their neighbours
%     S = ones(size(noisy));  S(1:10:end) = 0;
%     J16 = rungcut_denoise(257 * uint16(noisy), 25, 'data', 'l1', 'connectivity', 8, ...
%                           'pixelweights', S);
%
%   Example: the Huber data term with weights that follow the contrast of the image, weaker
%   across its edges
%     E = rungcut_grid_edges(size(noisy), 4);
%     J = rungcut_denoise(noisy, rungcut_contrast_weights(noisy, E, 40, 15), 'data', {'huber', 20});
%
%   Example: a volume of 64 slices, 26-connected
%     V = uint8(double(repmat(clean(1:4:end, 1:4:end), [1 1 64])) + 20 * randn(64, 64, 64));
%     J = rungcut_denoise(V, 10, 'connectivity', 26);
%
%   See also RUNGCUT_MEX, RUNGCUT_GRID_EDGES, RUNGCUT_CONVEX_F2, RUNGCUT_CONTRAST_WEIGHTS,
%   RUNGCUT_ENERGY, RUNGCUT_DENOISE_EXAMPLE.

  if (nargin < 2)
    fail('expected rungcut_denoise(I, WEIGHT) or rungcut_denoise(I, WEIGHT, NAME, VALUE, ...)');
  end
  switch (class(I))
    case 'uint8'
      K = 256;
    case 'uint16'
      K = 65536;
    case 'logical'
      K = 2;
    otherwise
      fail(['I must be a gray image or volume of class uint8, uint16 or logical; it is %s. ' ...
            'Convert it first, e.g. with im2uint8 or uint8(255 * I) for a double image in 0..1'], ...
           class(I));
  end
  if (ndims(I) > 3 || issparse(I))
    fail('I must be a full H x W image or H x W x S volume; it has %d dimensions', ndims(I));
  end
  sz = size(I);
  volume = numel(sz) == 3;
  [data, huber_t, conn, s] = options(varargin, volume, sz);
  check_weight(weight);
  if (isempty(I))
    J = I;
    return;
  end

  E = rungcut_grid_edges(sz, conn);
  nE = size(E, 2);
  if (~isscalar(weight) && numel(weight) ~= nE)
    fail(['WEIGHT has %d values but the %d-connected grid of this %s has %d edges: one weight ' ...
          'per column of rungcut_grid_edges(size(I), %d)'], numel(weight), conn, ...
         ifelse(volume, 'volume', 'image'), nE, conn);
  end

  % The data term on the differences 0..K-1 (it is symmetric); a pixel weight common to all
  % pixels goes into D, so that only weights that vary are passed per pixel.
  a = 0:K - 1;
  switch (data)
    case 'l2'
      Dh = a .^ 2;
    case 'l1'
      Dh = a;
    case 'huber'
      Dh = a .^ 2;
      Dh(a > huber_t) = 2 * huber_t * a(a > huber_t) - huber_t ^ 2;
  end
  if (~isempty(s))
    smin = double(min(s(:)));
    smax = double(max(s(:)));
    if (smin == smax)
      Dh = smin * Dh;
      s = [];
    end
  end
  Dt = Dh;
  [ok, at, cost] = fits(Dt, s, I, K);
  R = [];
  if (~ok)
    R = radius(Dh, E, weight, s, sz, conn);
    if (~isempty(R))
      beyond = R + 1:K - 1;
      Dt(beyond + 1) = Dh(R + 1) + (Dh(R + 1) - Dh(R)) * (beyond - R);
    end
    [ok, at, cost] = fits(Dt, s, I, K);
  end
  if (~ok)
    refuse_range(R, at, cost, s, K);
  end
  D = int32([Dt(end:-1:2), Dt]);

  % The prior: WEIGHT * |d| by offset, or |d| with a weight per edge when the product leaves
  % int32 or the weights differ.
  p = [a(end:-1:2), a];
  w = [];
  if (isscalar(weight) && double(weight) * (K - 1) <= double(intmax('int32')))
    P = int32(double(weight) * p);
  else
    P = int32(p);
    if (isscalar(weight))
      w = repmat(int32(weight), 1, nE);
    else
      w = int32(weight);
    end
  end

  y = int32(I);
  if (isempty(s))
    unary = {D, y};
  else
    unary = {D, y, int32(s)};
  end
  clear y;
  try
    if (isempty(w))
      x = rungcut_mex(E, unary, P);
    else
      x = rungcut_mex(E, unary, P, w);
    end
  catch err
    if (strcmp(err.identifier, 'rungcut:range'))
      error('rungcut_denoise:range', ['rungcut_denoise: the costs leave the 32-bit range of ' ...
            'rungcut_mex (the reason is printed above); lower the weight or the pixel weights']);
    end
    rethrow(err);
  end
  switch (class(I))
    case 'uint8'
      J = reshape(uint8(x), sz);
    case 'uint16'
      J = reshape(uint16(x), sz);
    otherwise
      J = reshape(x ~= 0, sz);
  end
end

function [data, huber_t, conn, s] = options(args, volume, sz)
  data = 'l2';
  huber_t = [];
  conn = ifelse(volume, 6, 4);
  s = [];
  if (mod(numel(args), 2) ~= 0)
    fail('options come in name-value pairs: ''data'', ''connectivity'' or ''pixelweights'', each followed by its value');
  end
  for k = 1:2:numel(args)
    name = args{k};
    value = args{k + 1};
    if (~ischar(name) || ~isrow(name))
      fail('option %d is not a name: use ''data'', ''connectivity'' or ''pixelweights''', (k + 1) / 2);
    end
    switch (lower(name))
      case 'data'
        [data, huber_t] = data_option(value);
      case 'connectivity'
        allowed = ifelse(volume, [6 18 26], [4 8]);
        if (~isnumeric(value) || ~isscalar(value) || ~any(value == allowed))
          if (volume)
            fail('''connectivity'' of a volume must be 6, 18 or 26');
          end
          fail('''connectivity'' of an image must be 4 or 8 (6, 18 and 26 are for volumes, H x W x S)');
        end
        conn = double(value);
      case 'pixelweights'
        s = pixel_weights(value, sz);
      otherwise
        fail('unknown option ''%s'': the options are ''data'', ''connectivity'' and ''pixelweights''', name);
    end
  end
end

function [data, t] = data_option(value)
  t = [];
  if (ischar(value) && any(strcmpi(value, {'l2', 'l1'})))
    data = lower(value);
    return;
  end
  if (ischar(value) && strcmpi(value, 'huber'))
    fail('''data'', ''huber'' needs its threshold: {''huber'', T} with a positive integer T');
  end
  if (iscell(value) && numel(value) == 2 && ischar(value{1}) && strcmpi(value{1}, 'huber'))
    t = value{2};
    if (~isnumeric(t) || ~isscalar(t) || ~isreal(t) || ~(t >= 1) || t ~= round(t) || ~isfinite(t))
      fail('the threshold T of {''huber'', T} must be a positive integer');
    end
    data = 'huber';
    t = double(t);
    return;
  end
  fail('''data'' must be ''l2'', ''l1'' or {''huber'', T} with a positive integer T');
end

function s = pixel_weights(s, sz)
  if (~(isnumeric(s) || islogical(s)) || ~isreal(s) || issparse(s) || ...
      ~(isscalar(s) || isequal(size(s), sz)))
    fail('''pixelweights'' must be a real array of the size of I (%s), or one value for all pixels', ...
         strjoin(arrayfun(@num2str, sz, 'UniformOutput', false), ' x '));
  end
  if (isfloat(s))
    v = find(~isfinite(s) | s ~= round(s), 1);
    if (~isempty(v))
      fail('''pixelweights'' must hold integers; pixel %d has %g', v, s(v));
    end
  end
  [v, at] = min(s(:));
  if (v < 0)
    fail('''pixelweights'' must be 0 or more; pixel %d has %g', at, double(v));
  end
  [v, at] = max(s(:));
  if (double(v) > double(intmax('int32')))
    fail('''pixelweights'' must fit int32; pixel %d has %.0f', at, double(v));
  end
end

function check_weight(weight)
  % A weight beyond half the arc range of the module's networks (1073741823) is refused by the
  % module as it builds them; refuse it here, before anything is built.
  wmax = 536870911;
  if (~isnumeric(weight) || ~isreal(weight) || isempty(weight))
    fail('WEIGHT must be an integer, 0 or more, or a vector of one such weight per edge');
  end
  if (isscalar(weight))
    v = double(weight);
    if (~isfinite(v) || v < 0 || v ~= round(v))
      fail('WEIGHT must be an integer, 0 or more; it is %g', v);
    end
    if (v > wmax)
      fail_range('WEIGHT = %.0f exceeds %d, the largest weight rungcut_mex takes', v, wmax);
    end
    return;
  end
  if (~isvector(weight) || ~(isa(weight, 'int32') || isa(weight, 'double')))
    fail('WEIGHT as per-edge weights must be an int32 or double vector; it is a %s %s', ...
         strjoin(arrayfun(@num2str, size(weight), 'UniformOutput', false), ' x '), class(weight));
  end
  e = find(~isfinite(weight) | weight < 0 | weight ~= round(weight), 1);
  if (~isempty(e))
    fail('WEIGHT(%d) = %g: the weights must be integers, 0 or more', e, weight(e));
  end
  [v, e] = max(weight);
  if (v > wmax)
    fail_range('WEIGHT(%d) = %.0f exceeds %d, the largest weight rungcut_mex takes', e, v, wmax);
  end
end

function [ok, at, cost] = fits(Dh, s, I, K)
  % Whether the module takes D: every value within int32, and with pixel weights every product
  % S(v) * D(d) that pixel v uses, the largest at d = max(I(v), K-1 - I(v)). Returns the first
  % pixel beyond (0 for D itself) and its cost.
  imax = double(intmax('int32'));
  at = 0;
  cost = Dh(end);
  ok = cost <= imax;
  if (~ok || isempty(s) || double(max(s(:))) * Dh(end) <= imax)
    return;
  end
  y = double(I(:));
  top = double(s(:)) .* Dh(max(y, K - 1 - y) + 1)';
  at = find(top > imax, 1);
  ok = isempty(at);
  if (~ok)
    cost = top(at);
  end
end

function R = radius(Dh, E, weight, s, sz, conn)
  % The smallest R in 1..K-2 whose step Dh(R+1) - Dh(R) (the data cost gained by moving a pixel
  % one level from R to R-1 off its value) exceeds W(v) / S(v) at every pixel v of positive weight,
  % W(v) summing the weights of the edge ends at v; [] when no step does. A step towards I(v)
  % beyond R then lowers the data cost by more than the prior can gain, under D and under its
  % continuation alike.
  K = numel(Dh);
  if (isempty(s) && isscalar(weight))
    % All pixels alike: the largest W is that of a grid of at most 3 pixels per extent, which
    % has every kind of pixel (inner, border, corner) of the full grid.
    small = min(sz, 3);
    Es = rungcut_grid_edges(small, conn);
    q = double(weight) * max([0; accumarray(double(Es(:)) + 1, 1, [prod(small) 1])]);
  else
    nV = prod(sz);
    if (isscalar(weight))
      W = double(weight) * accumarray(double(E(:)) + 1, 1, [nV 1]);
    else
      ends = double(reshape(weight, 1, []));
      W = accumarray(double(E(:)) + 1, reshape([ends; ends], [], 1), [nV 1]);
    end
    if (isempty(s))
      q = max([0; W]);
    else
      % floor(W ./ S) exactly (the doubles are exact integers far below 2^53).
      sv = double(s(:));
      pos = sv > 0;
      W = W(pos);
      sv = sv(pos);
      qv = floor(W ./ sv);
      qv = qv - (qv .* sv > W) + ((qv + 1) .* sv <= W);
      q = max([-1; qv]);
    end
  end
  % The steps are integers: one exceeds W/S exactly when it exceeds floor(W/S).
  R = find(diff(Dh(1:K - 1)) > q, 1);
end

function refuse_range(R, at, cost, s, K)
  if (isempty(R))
    how = 'D';
  else
    how = sprintf('D, kept exact up to a difference of %d (as the weights need) and linear beyond,', R);
  end
  if (at == 0)
    error('rungcut_denoise:range', ['rungcut_denoise: the data term does not fit the int32 costs ' ...
          'of rungcut_mex: %s reaches %.0f at a difference of %d; lower the weight, or choose ' ...
          '''l1'' or {''huber'', T} with a smaller T'], how, cost, K - 1);
  end
  error('rungcut_denoise:range', ['rungcut_denoise: the data term does not fit the int32 costs ' ...
        'of rungcut_mex: %s times the pixel weight %.0f of pixel %d reaches %.0f; lower the ' ...
        'pixel weights or the weight'], how, double(s(at)), at, cost);
end

function v = ifelse(c, a, b)
  if (c)
    v = a;
  else
    v = b;
  end
end

function fail_range(varargin)
  error('rungcut_denoise:range', ['rungcut_denoise: ' varargin{1}], varargin{2:end});
end

function fail(varargin)
  error('rungcut_denoise:argument', ['rungcut_denoise: ' varargin{1}], varargin{2:end});
end

%!function en = energies(X, y, s, E, w, cost)
%! % The energies of the labellings in the columns of X, in doubles (exact for these sizes).
%! en = sum(s .* cost(X - y), 1) + sum(w .* abs(X(E(1, :) + 1, :) - X(E(2, :) + 1, :)), 1);
%!endfunction

%!function ok = lowest_minimiser(J, I, s, E, w, cost, K)
%! % The energy, a convex function of each label plus convex functions of label differences on
%! % the box 0..K-1, is L-natural convex. By Murota's optimality criterion, x is a minimiser if
%! % and only if no x + chi_S and no x - chi_S costs less, over all sets S of pixels. It is the
%! % lowest one if moreover no x - chi_S (S not empty) costs as little: for a minimiser x' <= x,
%! % x' ~= x, x - chi_S with S = argmax(x - x') is a minimiser too (f(x) + f(x') >=
%! % f(x - chi_S) + f(x' + chi_S)). All 2^nV - 1 sets are tried, under the exact data term.
%! nV = numel(J);
%! S = (dec2bin(1:2 ^ nV - 1, nV) == '1')';
%! x = double(J(:)); y = double(I(:)); s = double(s(:)); w = double(w(:));
%! E = double(E);
%! e0 = energies(x, y, s, E, w, cost);
%! up = x + S; down = x - S;
%! eu = energies(up, y, s, E, w, cost); eu(any(up > K - 1, 1)) = Inf;
%! ed = energies(down, y, s, E, w, cost); ed(any(down < 0, 1)) = Inf;
%! ok = all(eu >= e0) && all(ed > e0);
%!endfunction

%!function cost = data_cost(data)
%! if (iscell(data))
%!   t = data{2};
%!   cost = @(d) (abs(d) <= t) .* d .^ 2 + (abs(d) > t) .* (2 * t * abs(d) - t ^ 2);
%! elseif (strcmp(data, 'l1'))
%!   cost = @abs;
%! else
%!   cost = @(d) d .^ 2;
%! end
%!endfunction

%!test
%! % Random tiny images and volumes of every class, data term, neighbourhood, with scalar and
%! % per-edge weights and pixel weights (some 0), certified exhaustively as the lowest exact
%! % minimiser (see lowest_minimiser). At 16 bits 'l2' and a large Huber T exceed int32 and D is
%! % continued linearly; outliers and weights of up to 1200 move pixels by thousands of levels,
%! % close to the radius R, so a radius chosen too small would show.
%! rand('seed', 21);
%! shapes = {[3 3], [2 4], [1 7], [4 1], [3 4], [2 2 2], [2 3 2], [1 2 3]};
%! classes = {'uint8', 'uint16', 'logical'};
%! tops = [255 65535 1];
%! for trial = 1:90
%!   sz = shapes{randi(numel(shapes))};
%!   c = randi(3); K = tops(c) + 1;
%!   if (numel(sz) == 3)
%!     conns = [6 18 26];
%!   else
%!     conns = [4 8];
%!   end
%!   conn = conns(randi(numel(conns)));
%!   datas = {'l2', 'l1', {'huber', randi([1 3])}, {'huber', max(1, round(K * rand() ^ 2))}};
%!   data = datas{randi(numel(datas))};
%!   I = round(tops(c) * rand(sz));
%!   if (rand() < 0.5)
%!     I(randi(numel(I))) = tops(c) - I(randi(numel(I)));       % an outlier
%!   end
%!   I = cast(I, classes{c});
%!   wtop = [60 1200 4](c);
%!   E = rungcut_grid_edges(sz, conn);
%!   args = {};
%!   if (rand() < 0.5)
%!     w = randi([0 wtop]) * ones(1, size(E, 2));
%!     weight = w(1);
%!   else
%!     w = randi([0 wtop], 1, size(E, 2));
%!     weight = w;
%!     if (rand() < 0.5)
%!       weight = int32(w);
%!     end
%!   end
%!   s = ones(sz);
%!   if (rand() < 0.5)
%!     s = randi([0 3], sz);
%!     args = {'pixelweights', s};
%!   end
%!   if (conn ~= conns(1) || rand() < 0.5)
%!     args = [args, {'connectivity', conn}];
%!   end
%!   args = [args, {'data', data}];
%!   J = rungcut_denoise(I, weight, args{:});
%!   assert(class(J), class(I));
%!   assert(size(J), size(I));
%!   cost = data_cost(data);
%!   assert(lowest_minimiser(J, I, s, E, w, cost, K), 'trial %d', trial);
%!   % The test itself rejects a labelling one level above at a pixel.
%!   v = find(J(:) < tops(c), 1);
%!   if (~isempty(v))
%!     Jw = double(J); Jw(v) = Jw(v) + 1;
%!     assert(~lowest_minimiser(Jw, I, s, E, w, cost, K));
%!   end
%! end

%!test
%! % Against the module on the dense problem: every cost of every level at every pixel in a K x nV
%! % array, S(v) * D(k - I(v)) exactly, with the table of rungcut_convex_f2(K, 'tv') (or the prior
%! % by offset at 16 bits, where a K x K table would take 16 GB) and a weight per edge; at 16 bits
%! % with 'l1', whose costs fit int32 as they are.
%! rand('seed', 22);
%! cases = {'uint8', [6 7], 4; 'uint8', [5 6], 8; 'uint8', [4 3 3], 6; 'uint8', [3 3 4], 18; ...
%!          'uint8', [3 4 3], 26; 'logical', [7 8], 8; 'logical', [3 4 3], 26; ...
%!          'uint16', [5 6], 4; 'uint16', [3 3 3], 26};
%! for c = 1:size(cases, 1)
%!   [cls, sz, conn] = cases{c, :};
%!   K = 2 ^ (8 * strcmp(cls, 'uint8') + 16 * strcmp(cls, 'uint16') + strcmp(cls, 'logical'));
%!   E = rungcut_grid_edges(sz, conn);
%!   nV = prod(sz);
%!   datas = {'l2', 'l1', {'huber', 5}};
%!   if (K == 65536)
%!     datas = {'l1'};
%!   end
%!   for k = 1:numel(datas)
%!     data = datas{k};
%!     cost = data_cost(data);
%!     for trial = 1:3
%!       I = cast(round((K - 1) * rand(sz)), cls);
%!       s = randi([0 4], sz);
%!       w = randi([0 round(K / 5) + 3], 1, size(E, 2));
%!       f1 = zeros(K, nV, 'int32');
%!       for v = 1:nV
%!         f1(:, v) = s(v) * cost((0:K - 1)' - double(I(v)));
%!       end
%!       if (K == 65536)
%!         x = rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv', 'offset'), int32(w));
%!       else
%!         x = rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), int32(w));
%!       end
%!       J = rungcut_denoise(I, w, 'data', data, 'connectivity', conn, 'pixelweights', s);
%!       assert(isequal(double(J(:)), double(x)), 'case %d, data %d, trial %d', c, k, trial);
%!       % One weight for all edges, and no pixel weights.
%!       f1 = zeros(K, nV, 'int32');
%!       for v = 1:nV
%!         f1(:, v) = cost((0:K - 1)' - double(I(v)));
%!       end
%!       x = rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv', 'offset'), int32(w(1) * ones(size(w))));
%!       J = rungcut_denoise(I, w(1), 'data', data, 'connectivity', conn);
%!       assert(isequal(double(J(:)), double(x)), 'case %d, data %d, trial %d', c, k, trial);
%!     end
%!   end
%! end

%!test
%! % With 'l1' the result follows the levels of the image: a threshold t cuts the same binary
%! % problem from the uint8 image at level ceil(t/257) as from the image times 257 as uint16 at t,
%! % and from a logical image as from the image times 255, so the lowest minimisers correspond:
%! % the full 16-bit and 8-bit paths against each other on images of some size.
%! randn('state', 23); rand('seed', 23);
%! [r, c] = ndgrid(1:40, 1:50);
%! clean = 50 + 120 * ((r - 20) .^ 2 + (c - 22) .^ 2 < 12 ^ 2) + 60 * (c > 38);
%! I = uint8(clean + 30 * randn(size(clean)));
%! s = randi([0 3], size(I));
%! E8 = rungcut_grid_edges(size(I), 8);
%! w = randi([0 4], 1, size(E8, 2));
%! J = rungcut_denoise(I, 2, 'data', 'l1');
%! assert(rungcut_denoise(257 * uint16(I), 2, 'data', 'l1'), 257 * uint16(J));
%! J = rungcut_denoise(I, w, 'data', 'l1', 'connectivity', 8, 'pixelweights', s);
%! assert(rungcut_denoise(257 * uint16(I), w, 'data', 'l1', 'connectivity', 8, 'pixelweights', s), ...
%!        257 * uint16(J));
%! L = I > 120;
%! JL = rungcut_denoise(L, w, 'connectivity', 8, 'pixelweights', s);
%! assert(class(JL), 'logical');
%! assert(rungcut_denoise(255 * uint8(L), w, 'data', 'l1', 'connectivity', 8, 'pixelweights', s), ...
%!        255 * uint8(JL));
%! V = uint8(round(255 * rand(6, 7, 5)));
%! for conn = [6 18 26]
%!   assert(rungcut_denoise(257 * uint16(V), 3, 'data', 'l1', 'connectivity', conn), ...
%!          257 * uint16(rungcut_denoise(V, 3, 'data', 'l1', 'connectivity', conn)));
%! end

%!test
%! % A 16-bit image with the quadratic data term, where D is continued linearly beyond R: the
%! % result's exact energy (doubles, d^2 itself) rises under each move of one pixel, and of each
%! % level set {J >= t}, by one level up or down.
%! randn('state', 24);
%! [r, c] = ndgrid(1:48, 1:48);
%! clean = 10000 + 30000 * ((r - 24) .^ 2 + (c - 20) .^ 2 < 14 ^ 2) + 15000 * (c > 36);
%! I = uint16(clean + 5000 * randn(size(clean)));
%! I(7, 9) = 65535; I(30, 40) = 0;                      % outliers, pulled far
%! for conn = [4 8]
%!   E = rungcut_grid_edges(size(I), conn);
%!   weight = 4000;
%!   J = rungcut_denoise(I, weight, 'connectivity', conn);
%!   x = double(J(:)); y = double(I(:));
%!   energy = @(X) sum((X - y) .^ 2, 1) + weight * sum(abs(X(E(1, :) + 1, :) - X(E(2, :) + 1, :)), 1);
%!   e0 = energy(x);
%!   n = numel(x);
%!   for v = 1:n
%!     for step = [-1 1]
%!       X = x; X(v) = X(v) + step;
%!       if (X(v) >= 0 && X(v) <= 65535)
%!         assert(energy(X) > e0 || (step == 1 && energy(X) == e0));
%!       end
%!     end
%!   end
%!   for t = unique(x)'
%!     X = x + (x >= t);
%!     assert(energy(X) >= e0 || any(X > 65535));
%!     X = x - (x >= t);
%!     assert(energy(X) > e0);
%!   end
%!   assert(abs(x(sub2ind(size(I), 7, 9)) - 65535) > 2000);
%! end

%!test
%! % Edge cases: weight 0 gives I back where the pixel weight is positive and 0 (the lowest level)
%! % where it is 0; pixel weights too large for d^2 at 8 bits still solve (D becomes |d| for
%! % R = 1, as they all outweigh the prior); one pixel; an empty image; the default neighbourhoods; a common pixel weight.
%! I = uint8([10 200 30; 40 50 250]);
%! s = [1 0 2; 3 1 0];
%! assert(rungcut_denoise(I, 0), I);
%! assert(rungcut_denoise(I, 0, 'pixelweights', s), I .* uint8(s > 0));
%! big = [1e6 5e5 2e4; 1e5 3e4 1e6];
%! J = rungcut_denoise(I, 60, 'pixelweights', big);
%! assert(J, I);
%! E = rungcut_grid_edges(size(I));
%! assert(lowest_minimiser(J, I, big, E, 60 * ones(1, size(E, 2)), @(d) d .^ 2, 256));
%! assert(rungcut_denoise(uint16(65535), 7), uint16(65535));
%! assert(rungcut_denoise(true, 7), true);
%! assert(rungcut_denoise(zeros(0, 3, 'uint8'), 7), zeros(0, 3, 'uint8'));
%! assert(rungcut_denoise(zeros(2, 0, 2, 'uint16'), 7), zeros(2, 0, 2, 'uint16'));
%! rand('seed', 25);
%! V = uint8(round(255 * rand(4, 5, 3)));
%! assert(rungcut_denoise(V, 20), rungcut_denoise(V, 20, 'connectivity', 6));
%! assert(rungcut_denoise(V(:, :, 1), 20), rungcut_denoise(V(:, :, 1), 20, 'CONNECTIVITY', 4));
%! assert(rungcut_denoise(V, 20, 'pixelweights', 3), rungcut_denoise(V, 20, 'pixelweights', 3 * ones(size(V))));
%! assert(rungcut_denoise(V, 20, 'pixelweights', true(size(V))), rungcut_denoise(V, 20));
%! assert(rungcut_denoise(V, int32(20)), rungcut_denoise(V, 20 * ones(1, 133)));
%! % A weight whose product with K - 1 leaves int32 goes per edge.
%! I = uint16([0 65535 0]);
%! assert(rungcut_denoise(I, 40000, 'data', 'l1'), uint16([0 0 0]));
%! J = rungcut_denoise(I, 40000, 'data', {'huber', 2});
%! assert(J, uint16([1 1 1]));     % 2 * D(1) = 2, but D(65535) - D(65534) = 4
%! assert(lowest_minimiser(J, I, [1 1 1], int32([0 1; 1 2]), [40000 40000], data_cost({'huber', 2}), 65536));

%!test
%! % Refusals of the data term: where D, even continued linearly, leaves int32.
%! I = uint16([0 30000 5; 65535 1 7; 9 8 6]);
%! msg = ''; id = '';
%! try, rungcut_denoise(I, 9598); catch err, msg = err.message; id = err.identifier; end
%! assert(id, 'rungcut_denoise:range');
%! assert(strncmp(msg, 'rungcut_denoise: the data term does not fit the int32 costs of rungcut_mex: D, kept exact up to a difference of 19197', 117), msg);
%! rungcut_denoise(uint16(zeros(3)), 9597);             % the largest that fits, 4-connected
%! msg = '';
%! s = ones(3); s(2) = 40000;
%! try, rungcut_denoise(I, 1, 'data', 'l1', 'pixelweights', s); catch err, msg = err.message; end
%! assert(msg, ['rungcut_denoise: the data term does not fit the int32 costs of rungcut_mex: D times ' ...
%!              'the pixel weight 40000 of pixel 2 reaches 2621400000; lower the pixel weights or the weight']);
%! s = ones(3); s(4) = 40000;
%! rungcut_denoise(I, 1, 'data', 'l1', 'pixelweights', s);   % pixel 4 is 30000: it uses at most 35535
%! msg = '';
%! s = ones(3); s(5) = 20000;
%! try, rungcut_denoise(I, 1, 'pixelweights', s); catch err, msg = err.message; end
%! assert(msg, ['rungcut_denoise: the data term does not fit the int32 costs of rungcut_mex: D, kept ' ...
%!              'exact up to a difference of 3 (as the weights need) and linear beyond, times the pixel ' ...
%!              'weight 20000 of pixel 5 reaches 6553280000; lower the pixel weights or the weight']);

%!error <class uint8, uint16 or logical; it is double> rungcut_denoise(rand(4), 25)
%!error <class uint8, uint16 or logical; it is int16> rungcut_denoise(int16([1 2]), 25)
%!error <full H x W image or H x W x S volume; it has 4 dimensions> rungcut_denoise(zeros(2, 2, 2, 2, 'uint8'), 1)
%!error <expected rungcut_denoise> rungcut_denoise(uint8(1))
%!error id=rungcut_denoise:argument rungcut_denoise(uint8(1))
%!error <WEIGHT must be an integer, 0 or more; it is -1> rungcut_denoise(uint8([1 2]), -1)
%!error <WEIGHT must be an integer, 0 or more; it is 2.5> rungcut_denoise(uint8([1 2]), 2.5)
%!error <WEIGHT must be an integer, 0 or more; it is Inf> rungcut_denoise(uint8([1 2]), Inf)
%!error <WEIGHT must be an integer, 0 or more, or a vector> rungcut_denoise(uint8([1 2]), 'a')
%!error <WEIGHT must be an integer, 0 or more, or a vector> rungcut_denoise(uint8([1 2]), [])
%!error <WEIGHT must be an integer, 0 or more, or a vector> rungcut_denoise(uint8([1 2]), 1i)
%!error id=rungcut_denoise:range rungcut_denoise(uint8([1 2]), 536870912)
%!error <WEIGHT = 536870912 exceeds 536870911> rungcut_denoise(uint8([1 2]), 536870912)
%!error <WEIGHT\(2\) = 536870912 exceeds 536870911> rungcut_denoise(uint8([1 2 3]), [1 536870912])
%!error <WEIGHT\(2\) = -1: the weights must be integers> rungcut_denoise(uint8([1 2 3]), [1 -1])
%!error <WEIGHT\(1\) = 0.5: the weights must be integers> rungcut_denoise(uint8([1 2 3]), [0.5 1])
%!error <int32 or double vector; it is a 1 x 2 single> rungcut_denoise(uint8([1 2 3]), single([1 1]))
%!error <int32 or double vector; it is a 2 x 2 double> rungcut_denoise(uint8([1 2; 3 4]), ones(2))
%!error <WEIGHT has 3 values but the 4-connected grid of this image has 4 edges> rungcut_denoise(uint8([1 2; 3 4]), [1 1 1])
%!error <the 8-connected grid of this image has 6 edges> rungcut_denoise(uint8([1 2; 3 4]), [1 1 1 1], 'connectivity', 8)
%!error <the 6-connected grid of this volume has 12 edges> rungcut_denoise(zeros(2, 2, 2, 'uint8'), [1 1 1 1])
%!error <name-value pairs> rungcut_denoise(uint8([1 2]), 1, 'data')
%!error <option 1 is not a name> rungcut_denoise(uint8([1 2]), 1, 4, 8)
%!error <unknown option 'conn'> rungcut_denoise(uint8([1 2]), 1, 'conn', 8)
%!error <'data' must be 'l2', 'l1' or \{'huber', T\}> rungcut_denoise(uint8([1 2]), 1, 'data', 'l3')
%!error <'data' must be 'l2', 'l1' or \{'huber', T\}> rungcut_denoise(uint8([1 2]), 1, 'data', {'l1'})
%!error <'huber' needs its threshold> rungcut_denoise(uint8([1 2]), 1, 'data', 'huber')
%!error <threshold T of \{'huber', T\} must be a positive integer> rungcut_denoise(uint8([1 2]), 1, 'data', {'huber', 0})
%!error <threshold T of \{'huber', T\} must be a positive integer> rungcut_denoise(uint8([1 2]), 1, 'data', {'huber', 1.5})
%!error <'connectivity' of an image must be 4 or 8> rungcut_denoise(uint8([1 2]), 1, 'connectivity', 6)
%!error <'connectivity' of a volume must be 6, 18 or 26> rungcut_denoise(zeros(2, 2, 2, 'uint8'), 1, 'connectivity', 8)
%!error <'connectivity' of an image must be 4 or 8> rungcut_denoise(uint8([1 2]), 1, 'connectivity', [4 8])
%!error <'pixelweights' must be a real array of the size of I \(1 x 2\)> rungcut_denoise(uint8([1 2]), 1, 'pixelweights', [1 1 1])
%!error <'pixelweights' must be a real array> rungcut_denoise(uint8([1 2]), 1, 'pixelweights', {1, 1})
%!error <'pixelweights' must hold integers; pixel 2 has 0.5> rungcut_denoise(uint8([1 2]), 1, 'pixelweights', [1 0.5])
%!error <'pixelweights' must hold integers; pixel 1 has NaN> rungcut_denoise(uint8([1 2]), 1, 'pixelweights', [NaN 1])
%!error <'pixelweights' must be 0 or more; pixel 2 has -3> rungcut_denoise(uint8([1 2]), 1, 'pixelweights', int8([1 -3]))
%!error <'pixelweights' must fit int32; pixel 1 has 2147483648> rungcut_denoise(uint8([1 2]), 1, 'pixelweights', [2^31 1])

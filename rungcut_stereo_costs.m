function C = rungcut_stereo_costs(L, R, K, varargin)
% RUNGCUT_STEREO_COSTS  Matching costs of a rectified stereo pair: the data term F1 of rungcut_mex.
%
%   C = RUNGCUT_STEREO_COSTS(L, R, K) is the int32 K x nV cost table of the disparities 0..K-1
%   of the left image L against the right image R, nV = H*W being the number of pixels:
%
%       C(k+1, v+1) = round(SCALE * min(|L(r,x) - R(r,x-k)|, TRUNC))
%
%   for the pixel L(r, x), which is vertex v = (r-1) + H*(x-1) as in RUNGCUT_GRID_EDGES, with
%   intensities on the scale 0..255 (see the option 'range'). Row k+1 belongs to disparity k:
%   the left column x matches the right column x - k, so nearer points have larger disparities.
%   A match outside the right image (x - k < 1) costs the truncation value round(SCALE * TRUNC),
%   as much as the worst match inside. L and R are H x W gray or H x W x C colour images of the
%   same size and class, rectified so that matching pixels share their row; for colour images
%   |L - R| is the mean absolute difference over the channels.
%   Pass C as F1 to rungcut_mex; the disparity map is then reshape(X, H, W).
%
%   C = RUNGCUT_STEREO_COSTS(L, R, K, NAME, VALUE, ...) sets options:
%
%     'trunc'     20    the truncation of a match's cost, in intensity levels of 0..255. A
%                       truncated cost lets outliers (occlusions, reflections) cost no more than
%                       a bad match.
%     'gradient'  0     weight of the horizontal gradients: the cost becomes
%                       min(|L - R| + GRADIENT * |Lx - Rx|, TRUNC), with Lx(r,x) the central
%                       difference (L(r,x+1) - L(r,x-1)) / 2 (the first and last columns repeated
%                       beyond the border), and Rx alike. Unlike intensities, gradients do not
%                       change when one camera sees everything brighter than the other.
%     'scale'     4     the costs are multiplied by SCALE before they are rounded to integers:
%                       4 keeps quarter intensity levels, which matter for colour means and
%                       gradients.
%     'range'           the intensity span of the images, mapped to 0..255: by default that of
%                       the class as for images, 255 for uint8, 65535 for uint16, 1 for double,
%                       single and logical (im2double's 0..1). Pass 'range', 255 for double
%                       images in 0..255, such as double(imread(...)).
%
%   Range: the costs lie in 0..round(SCALE*TRUNC), 0..80 with the defaults, so along the labels
%   of a pixel they change by at most (K-1)*80 in all, and the data term's share of the range
%   condition of rungcut_mex (help rungcut_mex, Limits) is at most 2*(K-1)*80 per pixel: 9600 for
%   K = 61, against the limit 2^29 = 536870912. With total variation, whose table has B = 2*(K-1),
%   and contrast weights up to LAMBDA on a 4-connected grid, a pair of any size passes while
%   2*(K-1)*(80 + 4*LAMBDA) < 2^29: for K = 61 that is LAMBDA up to 10^6, and the usual LAMBDA of
%   10 to 100 stay more than 9000 times below the limit.
%
%   Refused, with a message naming the cause and the identifier rungcut_stereo_costs:argument:
%   images that differ in size or class, are not real and finite or have more than three
%   dimensions, K that is not a positive integer, unknown options, option values that are not
%   real scalars (TRUNC, SCALE and RANGE positive, GRADIENT 0 or more), and a truncation value
%   SCALE*TRUNC beyond the int32 range.
%
%   Example: the disparity map of a rectified pair of uint8 images with up to 60 pixels of
%   disparity, a contrast-weighted total-variation prior
%     K = 61;
%     f1 = rungcut_stereo_costs(L, R, K);
%     E = rungcut_grid_edges([size(L, 1), size(L, 2)], 4);
%     w = rungcut_contrast_weights(L, E, 60, 20);
%     D = reshape(rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), w), size(L, 1), size(L, 2));
%
%   See also RUNGCUT_MEX, RUNGCUT_CONTRAST_WEIGHTS, RUNGCUT_GRID_EDGES, RUNGCUT_STEREO_EXAMPLE.

  if (nargin < 3)
    fail('expected rungcut_stereo_costs(L, R, K) or rungcut_stereo_costs(L, R, K, NAME, VALUE, ...)');
  end
  image_ok = @(A) (isnumeric(A) || islogical(A)) && isreal(A) && ndims(A) <= 3;
  if (~image_ok(L) || ~image_ok(R))
    fail('L and R must be real H x W or H x W x C images');
  end
  if (~isequal(size(L), size(R)))
    fail('L and R must have the same size; L is %s, R is %s', size_text(L), size_text(R));
  end
  if (~strcmp(class(L), class(R)))
    fail('L and R must have the same class; L is %s, R is %s', class(L), class(R));
  end
  if (~isnumeric(K) || ~isscalar(K) || ~isreal(K) || ~(K >= 1) || K ~= round(K))
    fail('K, the number of disparities 0..K-1, must be a positive integer');
  end
  K = double(K);

  if (isinteger(L))
    span = double(intmax(class(L))) - double(intmin(class(L)));
  else
    span = 1;
  end
  opt = struct('trunc', 20, 'gradient', 0, 'scale', 4, 'range', span);
  if (mod(numel(varargin), 2) ~= 0)
    fail('options come as NAME, VALUE pairs');
  end
  for k = 1:2:numel(varargin)
    name = varargin{k};
    value = varargin{k + 1};
    if (~ischar(name) || ~isfield(opt, lower(name)))
      fail('unknown option %s: the options are ''trunc'', ''gradient'', ''scale'' and ''range''', ...
           option_text(name));
    end
    name = lower(name);
    if (~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ~isfinite(value) || ...
        value < 0 || (value == 0 && ~strcmp(name, 'gradient')))
      if (strcmp(name, 'gradient'))
        fail('option ''gradient'' must be a finite real number, 0 or more');
      end
      fail('option ''%s'' must be a positive finite real number', name);
    end
    opt.(name) = double(value);
  end
  top = round(opt.scale * opt.trunc);
  if (top > double(intmax('int32')))
    fail('SCALE*TRUNC = %g, the truncation value, is beyond the int32 range (%d)', top, intmax('int32'));
  end

  L = double(L) * (255 / opt.range);
  R = double(R) * (255 / opt.range);
  if (~all(isfinite(L(:))) || ~all(isfinite(R(:))))
    fail('L and R must be finite (they hold NaN or Inf)');
  end
  [H, W, ~] = size(L);
  % Channel by channel: 2-D slices shift far faster than the 3-D arrays.
  L = num2cell(L, [1 2]);
  R = num2cell(R, [1 2]);
  if (opt.gradient > 0)
    Lx = cellfun(@horizontal_gradient, L, 'UniformOutput', false);
    Rx = cellfun(@horizontal_gradient, R, 'UniformOutput', false);
  end

  C = repmat(int32(top), K, H * W);
  for k = 0:min(K, W) - 1
    x = k + 1:W;
    d = shifted_difference(L, R, x, k);
    if (opt.gradient > 0)
      d = d + opt.gradient * shifted_difference(Lx, Rx, x, k);
    end
    row = repmat(top, H, W);
    row(:, x) = round(opt.scale * min(d, opt.trunc));
    C(k + 1, :) = int32(row(:)');
  end
end

function d = shifted_difference(A, B, x, k)
  % Mean over the channels of |A(:, x) - B(:, x - k)|.
  d = 0;
  for c = 1:numel(A)
    d = d + abs(A{c}(:, x) - B{c}(:, x - k));
  end
  d = d / numel(A);
end

function G = horizontal_gradient(I)
  P = I(:, [1, 1:end, end]);
  G = (P(:, 3:end) - P(:, 1:end - 2)) / 2;
end

function t = size_text(A)
  t = strjoin(arrayfun(@num2str, size(A), 'UniformOutput', false), ' x ');
end

function t = option_text(name)
  if (ischar(name))
    t = ['''' name ''''];
  else
    t = sprintf('(a %s, not a name)', class(name));
  end
end

function fail(varargin)
  error('rungcut_stereo_costs:argument', ['rungcut_stereo_costs: ' varargin{1}], varargin{2:end});
end

%!test
%! % Hand-computed on one row: left 10 50 20 80 against right 50 20 90 0, three disparities.
%! L = uint8([10 50 20 80]); R = uint8([50 20 90 0]);
%! C = rungcut_stereo_costs(L, R, 3, 'trunc', 40, 'scale', 1);
%! assert(class(C), 'int32');
%! assert(C, int32([40 30 40 40       % k = 0: |L - R| = 40 30 70 80, truncated at 40
%!                  40  0  0 10       % k = 1: column 1 has no match, L(x) - R(x-1) = 0 0 -10
%!                  40 40 30 40]));   % k = 2: L(x) - R(x-2) = -30 60
%! % The defaults: truncation 20, scale 4.
%! assert(rungcut_stereo_costs(L, R, 3), int32([80 80 80 80; 80 0 0 40; 80 80 80 80]));
%! % Disparity 3 has one match, L(4) - R(1) = 30; those of the width and beyond have none.
%! assert(rungcut_stereo_costs(L, R, 6, 'trunc', 40, 'scale', 1)(4:6, :), ...
%!        int32([40 40 40 30; 40 40 40 40; 40 40 40 40]));
%! assert(rungcut_stereo_costs(uint8([]), uint8([]), 2), zeros(2, 0, 'int32'));

%!test
%! % Column-major pixel order on a 2 x 3 pair, colour means, the intensity scale of each class.
%! L = uint8([0 4 8; 100 104 108]); R = uint8([2 3 0; 90 99 96]);
%! C = rungcut_stereo_costs(L, R, 2, 'scale', 1);
%! assert(C, int32([2 10 1 5 8 12; 20 20 2 14 5 9]));
%! assert(rungcut_stereo_costs(uint16(L) * 257, uint16(R) * 257, 2, 'scale', 1), C);
%! assert(rungcut_stereo_costs(double(L) / 255, double(R) / 255, 2, 'scale', 1), C);
%! assert(rungcut_stereo_costs(double(L), double(R), 2, 'scale', 1, 'range', 255), C);
%! assert(rungcut_stereo_costs(int16(L), int16(R), 2, 'scale', 257, 'RANGE', 255), 257 * C);
%! assert(rungcut_stereo_costs([true false], [false false], 1, 'trunc', 255, 'scale', 1), int32([255 0]));
%! % Colour, scale 4: at disparity 0 the first pixel differs by 13 14 30, mean 19, the second by
%! % 10 20 30, mean 20; at disparity 1, (10 20 30) against (13 14 30) has the mean 3.
%! Lc = cat(3, [0 10], [0 20], [0 30]); Rc = cat(3, [13 0], [14 0], [30 0]);
%! assert(rungcut_stereo_costs(Lc, Rc, 2, 'range', 255), int32([76 80; 80 12]));

%!test
%! % Gradients, hand-computed: left 0 10 30 60 has central differences 5 15 25 15 (its border
%! % columns repeated), right 10 30 60 60 has 10 25 15 0; weight 2, truncation 40.
%! L = [0 10 30 60]; R = [10 30 60 60];
%! C = rungcut_stereo_costs(L, R, 2, 'gradient', 2, 'trunc', 40, 'scale', 1, 'range', 255);
%! assert(C, int32([20 40 40 30       % |L - R| = 10 20 30 0, |Lx - Rx| = 5 10 10 15
%!                  40 10  0  0]));   % L(x) - R(x-1) = 0 0 0, Lx(x) - Rx(x-1) = 5 0 0
%! assert(rungcut_stereo_costs(L, R, 2, 'gradient', 0, 'trunc', 40, 'scale', 1, 'range', 255), ...
%!        int32([10 20 30 0; 40 0 0 0]));

%!test
%! % Random colour pairs and options against the definition evaluated pixel by pixel, and a right
%! % image that is the left one shifted by d columns matches at disparity d at no cost.
%! rand('seed', 41);
%! for trial = 1:10
%!   H = randi([1 4]); W = randi([1 7]); nc = randi([1 3]); K = randi([1 8]);
%!   L = rand(H, W, nc); R = rand(H, W, nc);
%!   g = (rand() < 0.5) * 3 * rand(); tr = 5 + 100 * rand(); s = 1 + 9 * rand();
%!   C = rungcut_stereo_costs(L, R, K, 'gradient', g, 'trunc', tr, 'scale', s);
%!   Ls = 255 * L; Rs = 255 * R;
%!   gx = @(I, r, x, c) (I(r, min(x + 1, W), c) - I(r, max(x - 1, 1), c)) / 2;
%!   want = zeros(K, H * W);
%!   for r = 1:H
%!     for x = 1:W
%!       for k = 0:K - 1
%!         cost = tr;
%!         if (x - k >= 1)
%!           ad = 0; gd = 0;
%!           for c = 1:nc
%!             ad = ad + abs(Ls(r, x, c) - Rs(r, x - k, c)) / nc;
%!             gd = gd + abs(gx(Ls, r, x, c) - gx(Rs, r, x - k, c)) / nc;
%!           end
%!           cost = min(ad + g * gd, tr);
%!         end
%!         want(k + 1, r + H * (x - 1)) = round(s * cost);
%!       end
%!     end
%!   end
%!   assert(double(C), want, 1e-9);
%!   d = randi([0 min(K, W) - 1]);
%!   Rsh = [L(:, d + 1:end, :), rand(H, d, nc)];
%!   C = rungcut_stereo_costs(L, Rsh, K);
%!   assert(all(C(d + 1, H * d + 1:end) == 0));
%! end

%!error id=rungcut_stereo_costs:argument rungcut_stereo_costs(1, 2, 0)
%!error <expected rungcut_stereo_costs\(L, R, K\)> rungcut_stereo_costs(1, 2)
%!error <L and R must be real H x W or H x W x C images> rungcut_stereo_costs({1}, 2, 1)
%!error <L and R must be real H x W or H x W x C images> rungcut_stereo_costs(1, 2i, 1)
%!error <L and R must be real H x W or H x W x C images> rungcut_stereo_costs(ones(1, 1, 1, 2), ones(1, 1, 1, 2), 1)
%!error <same size; L is 2 x 3, R is 3 x 2> rungcut_stereo_costs(ones(2, 3), ones(3, 2), 1)
%!error <same size; L is 2 x 3 x 3, R is 2 x 3> rungcut_stereo_costs(ones(2, 3, 3), ones(2, 3), 1)
%!error <same class; L is uint8, R is double> rungcut_stereo_costs(uint8([1 2]), [1 2], 1)
%!error <K, the number of disparities 0..K-1, must be a positive integer> rungcut_stereo_costs(1, 2, 0)
%!error <K, the number of disparities> rungcut_stereo_costs(1, 2, 2.5)
%!error <K, the number of disparities> rungcut_stereo_costs(1, 2, [2 3])
%!error <K, the number of disparities> rungcut_stereo_costs(1, 2, NaN)
%!error <options come as NAME, VALUE pairs> rungcut_stereo_costs(1, 2, 3, 'trunc')
%!error <unknown option 'truncation': the options are 'trunc', 'gradient', 'scale' and 'range'> rungcut_stereo_costs(1, 2, 3, 'truncation', 5)
%!error <unknown option \(a double, not a name\)> rungcut_stereo_costs(1, 2, 3, 5, 5)
%!error <option 'trunc' must be a positive finite real number> rungcut_stereo_costs(1, 2, 3, 'trunc', 0)
%!error <option 'scale' must be a positive finite real number> rungcut_stereo_costs(1, 2, 3, 'scale', Inf)
%!error <option 'range' must be a positive finite real number> rungcut_stereo_costs(1, 2, 3, 'range', -1)
%!error <option 'trunc' must be a positive finite real number> rungcut_stereo_costs(1, 2, 3, 'trunc', '5')
%!error <option 'gradient' must be a finite real number, 0 or more> rungcut_stereo_costs(1, 2, 3, 'gradient', -1)
%!error <option 'gradient' must be a finite real number, 0 or more> rungcut_stereo_costs(1, 2, 3, 'gradient', NaN)
%!error <SCALE\*TRUNC = 2.56e\+09, the truncation value, is beyond the int32 range> rungcut_stereo_costs(1, 2, 3, 'scale', 1e8, 'trunc', 25.6)
%!error <L and R must be finite> rungcut_stereo_costs([1 NaN], [1 2], 3)
%!error <L and R must be finite> rungcut_stereo_costs([1 2], [1 Inf], 3)

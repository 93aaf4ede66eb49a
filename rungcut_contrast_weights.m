function w = rungcut_contrast_weights(I, E, lambda, sigma)
% RUNGCUT_CONTRAST_WEIGHTS  Edge weights that follow the contrast of an image, for rungcut_mex.
%
%   W = RUNGCUT_CONTRAST_WEIGHTS(I, E, LAMBDA, SIGMA) is the int32 1 x nE row of weights
%
%       W(e) = round(LAMBDA * exp(-|dI|^2 / (2 * SIGMA^2))),
%
%   where |dI| is the difference between the two pixels of edge e, E(1,e) and E(2,e). I is a
%   gray image (H x W) or a colour image (H x W x C); for a colour image |dI| is the Euclidean
%   length of the difference over the C channels. Pixels are the vertices of RUNGCUT_GRID_EDGES:
%   the pixel I(r, c, :) is vertex (r-1) + H*(c-1), so E may come from rungcut_grid_edges([H W])
%   or be any 2 x nE list of 0-based ids in 0..H*W-1.
%
%   An edge between pixels of equal intensity gets LAMBDA, one across a step of SIGMA gets
%   0.61*LAMBDA, one across a step of 3*SIGMA 0.011*LAMBDA: a prior weighted so is weak across
%   the intensity edges of I, where labels (depths, segments) usually change. SIGMA is in the
%   units of I as given (0..255 for uint8 images, 0..1 for double images in the usual
%   convention); a common choice is about the typical difference between neighbouring pixels
%   of I.
%
%   Refused, with a message naming the cause: I not real and finite or with more than three
%   dimensions, E not a 2 x nE list of integer ids of pixels of I, LAMBDA negative or beyond the
%   int32 range, SIGMA not positive. These errors carry the identifier
%   rungcut_contrast_weights:argument.
%
%   Example: a total-variation prior that is weaker across the edges of an image I
%     E = rungcut_grid_edges([size(I, 1), size(I, 2)], 4);
%     w = rungcut_contrast_weights(I, E, 30, 10);
%     x = rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), w);
%
%   See also RUNGCUT_MEX, RUNGCUT_GRID_EDGES, RUNGCUT_STEREO_COSTS, RUNGCUT_CONVEX_F2.

  if (nargin ~= 4)
    fail('expected rungcut_contrast_weights(I, E, LAMBDA, SIGMA)');
  end
  if (~(isnumeric(I) || islogical(I)) || ~isreal(I) || ndims(I) > 3)
    fail('I must be a real H x W or H x W x C image');
  end
  X = double(I);
  if (~all(isfinite(X(:))))
    fail('I must be finite (it holds NaN or Inf)');
  end
  nV = size(X, 1) * size(X, 2);
  X = reshape(X, nV, []);
  if (~(isnumeric(E) || islogical(E)) || ~isreal(E) || ndims(E) ~= 2 || size(E, 1) ~= 2)
    fail('E must be a 2 x nE edge list; it is %s', ...
         strjoin(arrayfun(@num2str, size(E), 'UniformOutput', false), ' x '));
  end
  ids = double(E);
  bad = find(ids ~= round(ids) | ids < 0 | ids >= nV, 1);
  if (~isempty(bad))
    fail('E(%d, %d) = %g is not a pixel of I: ids are 0-based integers in 0..%d (H*W - 1)', ...
         2 - mod(bad, 2), ceil(bad / 2), ids(bad), nV - 1);
  end
  if (~isnumeric(lambda) || ~isscalar(lambda) || ~isreal(lambda) || ~(lambda >= 0))
    fail('LAMBDA, the weight of an edge without contrast, must be a real number, 0 or more');
  end
  lambda = double(lambda);
  if (round(lambda) > double(intmax('int32')))
    fail('LAMBDA = %g is beyond the int32 range of weights (%d)', lambda, intmax('int32'));
  end
  if (~isnumeric(sigma) || ~isscalar(sigma) || ~isreal(sigma) || ~(sigma > 0))
    fail('SIGMA must be a positive real number');
  end

  d2 = sum((X(ids(1, :) + 1, :) - X(ids(2, :) + 1, :)) .^ 2, 2);
  w = reshape(int32(round(lambda * exp(-d2 / (2 * double(sigma) ^ 2)))), 1, []);
end

function fail(varargin)
  error('rungcut_contrast_weights:argument', ['rungcut_contrast_weights: ' varargin{1}], varargin{2:end});
end

%!test
%! % Hand-computed: a 2 x 2 gray image with ids 0 2 / 1 3 and its four grid edges, lambda 100,
%! % sigma 20 (2*sigma^2 = 800): steps 10, 30, 30, 50 give 100*exp(-[1 9 9 25]/8).
%! I = uint8([0 30; 10 60]);
%! E = rungcut_grid_edges(size(I));
%! assert(E, int32([0 2 0 1; 1 3 2 3]));
%! w = rungcut_contrast_weights(I, E, 100, 20);
%! assert(class(w), 'int32');
%! assert(w, int32([88 32 32 4]));
%! % A colour step of (3, 4, 0) has length 5: 50*exp(-25/50) = 30.3; a loop and equal pixels get
%! % lambda, either orientation of an edge the same weight, and ids may be doubles.
%! C = cat(3, [0 3 3], [0 4 4], [0 0 0]);
%! assert(rungcut_contrast_weights(C, [0 1 1 2 0; 1 0 1 1 2], 50, 5), int32([30 30 50 50 30]));
%! assert(rungcut_contrast_weights(C, int32([0; 2]), 50, 5), int32(30));
%! % No edges, lambda 0, and rounding to the nearest integer.
%! assert(rungcut_contrast_weights(I, zeros(2, 0, 'int32'), 10, 1), zeros(1, 0, 'int32'));
%! assert(rungcut_contrast_weights(I, E, 0, 20), zeros(1, 4, 'int32'));
%! assert(rungcut_contrast_weights([0 1], [0; 1], 3, 1), int32(2));    % 3*exp(-1/2) = 1.82
%! assert(rungcut_contrast_weights([0 0], [0; 1], intmax('int32'), 1), intmax('int32'));

%!test
%! % Random colour and gray images on 8-connected grids against a pixel-by-pixel reference, and
%! % the weights solve as the module's weights.
%! rand('seed', 31);
%! for trial = 1:12
%!   sz = [randi([1 5]) randi([1 5]) randi([1 3])];
%!   I = round(rand(sz) * 255);
%!   if (mod(trial, 3) == 0)
%!     I = uint8(I);
%!   end
%!   E = rungcut_grid_edges(sz(1:2), 8);
%!   lambda = rand() * 1000; sigma = 1 + rand() * 60;
%!   w = rungcut_contrast_weights(I, E, lambda, sigma);
%!   want = zeros(1, size(E, 2));
%!   for e = 1:size(E, 2)
%!     [r1, c1] = ind2sub(sz(1:2), double(E(1, e)) + 1);
%!     [r2, c2] = ind2sub(sz(1:2), double(E(2, e)) + 1);
%!     d = double(I(r1, c1, :)) - double(I(r2, c2, :));
%!     want(e) = round(lambda * exp(-sum(d(:) .^ 2) / (2 * sigma ^ 2)));
%!   end
%!   assert(double(w), want);
%!   K = 3;
%!   f1 = int32(randi([0 50], K, prod(sz(1:2))));
%!   [x, en] = rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), w);
%!   assert(en, rungcut_energy(E, f1, rungcut_convex_f2(K, 'tv'), w, x));
%! end

%!error id=rungcut_contrast_weights:argument rungcut_contrast_weights([1 2], [0; 2], 1, 1)
%!error <expected rungcut_contrast_weights\(I, E, LAMBDA, SIGMA\)> rungcut_contrast_weights(1, [0; 0], 1)
%!error <I must be a real H x W or H x W x C image> rungcut_contrast_weights({1}, [0; 0], 1, 1)
%!error <I must be a real H x W or H x W x C image> rungcut_contrast_weights([1i 2], [0; 1], 1, 1)
%!error <I must be a real H x W or H x W x C image> rungcut_contrast_weights(zeros(2, 2, 2, 2), [0; 1], 1, 1)
%!error <I must be finite> rungcut_contrast_weights([1 NaN], [0; 1], 1, 1)
%!error <E must be a 2 x nE edge list; it is 1 x 2> rungcut_contrast_weights([1 2], [0 1], 1, 1)
%!error <E must be a 2 x nE edge list; it is 3 x 1> rungcut_contrast_weights([1 2], [0; 1; 1], 1, 1)
%!error <E must be a 2 x nE edge list> rungcut_contrast_weights([1 2], '01', 1, 1)
%!error <E\(2, 1\) = 2 is not a pixel of I: ids are 0-based integers in 0..1> rungcut_contrast_weights([1 2], [0; 2], 1, 1)
%!error <E\(1, 2\) = -1 is not a pixel of I> rungcut_contrast_weights([1 2], [0 -1; 1 0], 1, 1)
%!error <E\(1, 1\) = 0.5 is not a pixel of I> rungcut_contrast_weights([1 2], [0.5; 1], 1, 1)
%!error <LAMBDA, the weight of an edge without contrast, must be a real number, 0 or more> rungcut_contrast_weights([1 2], [0; 1], -1, 1)
%!error <LAMBDA, the weight> rungcut_contrast_weights([1 2], [0; 1], NaN, 1)
%!error <LAMBDA, the weight> rungcut_contrast_weights([1 2], [0; 1], [1 2], 1)
%!error <LAMBDA = 2.14748e\+09 is beyond the int32 range of weights> rungcut_contrast_weights([1 2], [0; 1], 2^31, 1)
%!error <SIGMA must be a positive real number> rungcut_contrast_weights([1 2], [0; 1], 1, 0)
%!error <SIGMA must be a positive real number> rungcut_contrast_weights([1 2], [0; 1], 1, NaN)
%!error <SIGMA must be a positive real number> rungcut_contrast_weights([1 2], [0; 1], 1, 'a')

function out = rungcut_stereo_example(varargin)
% RUNGCUT_STEREO_EXAMPLE  Depth map of a synthetic stereo pair by one exact graph cut.
%
%   RUNGCUT_STEREO_EXAMPLE makes a 120 x 160 stereo pair of a textured scene (a background wall,
%   a slanted floor, a box and a ball at 12 disparities 0..11), matches the left image against
%   the right one, and finds the disparity map D minimising
%
%       sum over pixels of C(p, D(p))  +  sum over 4-neighbours w(p,q) * |D(p) - D(q)|
%
%   where C is the truncated absolute difference between the left pixel and the right pixel
%   D(p) columns to its left (RUNGCUT_STEREO_COSTS with its defaults), and the weight w(p,q) of
%   the total-variation prior follows the contrast of the left image (RUNGCUT_CONTRAST_WEIGHTS):
%   60 between equal pixels, less across intensity edges, where depth jumps usually sit. It
%   compares the result with the per-pixel best match ("winner takes all", no prior) and with the
%   true depth, prints energies, error rates and the time, and writes stereo_left.png,
%   stereo_right.png, stereo_truth.png, stereo_wta.png, stereo_result.png and stereo_strip.png
%   (left image | truth | winner takes all | result) into the current folder.
%
%   RUNGCUT_STEREO_EXAMPLE(OUTDIR) writes the pictures into OUTDIR (created if missing).
%   INFO = RUNGCUT_STEREO_EXAMPLE(...) returns the energies, error rates, time and file names.
%
%   D = RUNGCUT_STEREO_EXAMPLE(L, R, K) is the disparity map (H x W, disparities 0..K-1) of your
%   own rectified pair, gray or colour images of the same size and class, with the same costs
%   and prior; it prints and writes nothing.
%
%   The call at the heart of it, for a pair L, R:
%     f1 = rungcut_stereo_costs(L, R, K);
%     E  = rungcut_grid_edges([size(L, 1), size(L, 2)], 4);
%     w  = rungcut_contrast_weights(L, E, 60, 20);
%     D  = reshape(rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), w), size(L, 1), size(L, 2));
%
%   See also RUNGCUT_MEX, RUNGCUT_STEREO_COSTS, RUNGCUT_CONTRAST_WEIGHTS, RUNGCUT_GRID_EDGES,
%   RUNGCUT_CONVEX_F2, RUNGCUT_DENOISE_EXAMPLE.

  if (exist('rungcut_mex') ~= 3)
    error(['rungcut_stereo_example: the rungcut_mex module is not on the path (or its help file ' ...
           'rungcut_mex.m is found before it): load the package with "pkg load rungcut", or add the ' ...
           'folder that holds rungcut_mex.mex and rungcut_mex.m with addpath']);
  end
  if (nargin == 3)
    [left, right, K] = varargin{:};
    p = stereo_problem(left, right, K);
    out = reshape(double(rungcut_mex(p.E, p.f1, p.T, p.w)), size(left, 1), size(left, 2));
    return;
  elseif (nargin > 1)
    error(['rungcut_stereo_example: expected rungcut_stereo_example, rungcut_stereo_example(OUTDIR) ' ...
           'or rungcut_stereo_example(L, R, K)']);
  end
  if (nargin < 1)
    outdir = pwd();
  else
    outdir = varargin{1};
  end
  if (~exist(outdir, 'dir'))
    mkdir(outdir);
  end
  seed_random(2);

  K = 12;                                  % disparities 0..K-1
  sz = [120 160];
  [left, right, truth] = stereo_pair(sz);

  p = stereo_problem(left, right, K);
  E = p.E; f1 = p.f1; T = p.T; w = p.w;
  t0 = tic();
  [x, en] = rungcut_mex(E, f1, T, w);
  seconds = toc(t0);
  result = reshape(double(x), sz);
  [~, wta] = min(f1, [], 1);               % the best match of every pixel on its own
  wta = reshape(wta - 1, sz);

  info.K = K;
  info.size = sz;
  info.edges = size(E, 2);
  info.seconds = seconds;
  info.energy_wta = rungcut_energy(E, f1, T, w, wta(:));
  info.energy_truth = rungcut_energy(E, f1, T, w, truth(:));
  info.energy_result = en;
  info.energy_check = rungcut_energy(E, f1, T, w, x);
  info.bad_wta = mean(wta(:) ~= truth(:));
  info.bad_result = mean(result(:) ~= truth(:));

  depth_rgb = @(dmap) ind2rgb(uint8(dmap), jet(K));
  names = {'stereo_left.png', 'stereo_right.png', 'stereo_truth.png', 'stereo_wta.png', ...
           'stereo_result.png', 'stereo_strip.png'};
  info.files = cellfun(@(n) fullfile(outdir, n), names, 'UniformOutput', false);
  gray = @(img) repmat(uint8(round(img)), [1 1 3]);
  imwrite(gray(left), info.files{1});
  imwrite(gray(right), info.files{2});
  imwrite(depth_rgb(truth), info.files{3});
  imwrite(depth_rgb(wta), info.files{4});
  imwrite(depth_rgb(result), info.files{5});
  gap = 255 * ones(sz(1), 6, 3, 'uint8');
  to8 = @(rgb) uint8(round(255 * rgb));
  strip = [gray(left), gap, to8(depth_rgb(truth)), gap, to8(depth_rgb(wta)), gap, ...
           to8(depth_rgb(result))];
  imwrite(strip, info.files{6});

  fprintf('Stereo: %d x %d pixels, %d disparities, 4-connected grid (%d edges),\n', ...
          sz(1), sz(2), K, info.edges);
  fprintf('  pixel matching costs, total-variation prior with contrast weights up to %d\n', p.lambda);
  fprintf('  energy of winner takes all %12.0f\n', info.energy_wta);
  fprintf('  energy of the true depth   %12.0f\n', info.energy_truth);
  fprintf('  energy of the result       %12.0f  (the exact minimum)\n', info.energy_result);
  fprintf('  pixels with a wrong disparity: winner takes all %.1f %%, result %.1f %%\n', ...
          100 * info.bad_wta, 100 * info.bad_result);
  fprintf('  solved in %.2f s (%d network nodes)\n', seconds, prod(sz) * (K - 1));
  fprintf(['  pictures in %s:\n    stereo_strip.png (left image | truth | winner takes all | result), ' ...
           'stereo_left.png,\n    stereo_right.png, stereo_truth.png, stereo_wta.png, stereo_result.png\n'], outdir);
  if (nargout > 0)
    out = info;
  end
end

function p = stereo_problem(left, right, K)
  % Matching costs of single pixels (truncated absolute differences), highly ambiguous on their
  % own; a total-variation prior whose weights drop across the intensity edges of the left image.
  p.f1 = rungcut_stereo_costs(left, right, K);
  p.E = rungcut_grid_edges([size(left, 1), size(left, 2)], 4);
  p.lambda = 60;
  p.w = rungcut_contrast_weights(left, p.E, p.lambda, 20);
  p.T = rungcut_convex_f2(K, 'tv');          % |a - b|; edge e costs w(e) * T
end

function [left, right, truth] = stereo_pair(sz)
  % Objects are painted far to near; each has its own brightness and a fine random texture.
  [r, c] = ndgrid(1:sz(1), 1:sz(2));
  truth = 2 * ones(sz);                                    % the wall
  base = 110 * ones(sz);
  floor_rows = r > 80;
  truth(floor_rows) = 3 + floor((r(floor_rows) - 81) / 10);  % the floor comes closer: 3..6
  base(floor_rows) = 150;
  box = r >= 25 & r <= 75 & c >= 20 & c <= 75;
  truth(box) = 7;
  base(box) = 190;
  ball = (r - 60) .^ 2 + (c - 115) .^ 2 <= 28 ^ 2;
  truth(ball) = 11;
  base(ball) = 60;
  texture = conv2(randn(sz + 2), [1 2 1; 2 4 2; 1 2 1] / 16, 'valid');
  left = min(max(base + 45 * texture, 0), 255);

  % The right view: every left pixel (r, c) with disparity d is seen at column c - d; nearer
  % surfaces are painted last, and what only the right camera sees gets new texture.
  right = nan(sz);
  for d = unique(truth(:))'
    [rr, cc] = find(truth == d);
    keep = cc - d >= 1;
    right(sub2ind(sz, rr(keep), cc(keep) - d)) = left(sub2ind(sz, rr(keep), cc(keep)));
  end
  fill = isnan(right);
  right(fill) = min(max(110 + 45 * randn(nnz(fill), 1), 0), 255);
  % Camera noise, and 8-bit pixels as cameras give them.
  left = uint8(left + 3 * randn(sz));
  right = uint8(right + 3 * randn(sz));
end

function seed_random(s)
  if (exist('OCTAVE_VERSION', 'builtin'))
    randn('state', s);
    rand('state', s);
  else
    rng(s);
  end
end

%!test
%! d = tempname();
%! unwind_protect
%!   evalc('info = rungcut_stereo_example(d);');
%!   for k = 1:numel(info.files)
%!     assert(exist(info.files{k}, 'file') == 2);
%!   end
%!   assert(info.energy_result <= info.energy_truth);
%!   assert(info.energy_result, info.energy_check);
%!   assert(info.energy_result < info.energy_wta);
%!   assert(info.bad_result < info.bad_wta / 2);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, 'local');
%!   if (exist(d, 'dir'))
%!     rmdir(d, 's');
%!   end
%! end_unwind_protect

%!function [L, R, truth, interior] = two_planes(H, W, K)
%!  % A back plane whose disparity grows from 2 to 5 across the image, and a brighter front plane
%!  % right of a slanted boundary whose disparity grows from K-4 to K-2 down the image, both rounded
%!  % to whole disparities and covered by a random texture. The right view is painted from the left
%!  % one far to near, so the front plane hides a band of the back plane; what only the right camera
%!  % sees gets new texture. Interior: columns from K on (0-based K-1, where every disparity has a
%!  % match inside the image), outside that band.
%!  [r, x] = ndgrid(1:H, 1:W);
%!  front = x > 0.55 * W + 0.25 * (r - H / 2);
%!  truth = round(2 + 3 * (x - 1) / (W - 1));
%!  truth(front) = round(K - 4 + 2 * (r(front) - 1) / (H - 1));
%!  texture = conv2(randn(H + 2, W + 2), [1 2 1; 2 4 2; 1 2 1] / 16, 'valid');
%!  L = min(max(100 + 60 * front + 45 * texture, 0), 255);
%!  R = nan(H, W);
%!  seen_front = false(H, W);
%!  for d = unique(truth(:))'
%!    p = find(truth == d & x - d >= 1);
%!    R(p - H * d) = L(p);
%!    seen_front(p - H * d) = front(p);
%!  end
%!  hole = isnan(R);
%!  R(hole) = min(max(110 + 45 * randn(nnz(hole), 1), 0), 255);
%!  match = x - truth >= 1;
%!  band = false(H, W);
%!  band(match) = ~front(match) & seen_front(find(match) - H * truth(match));
%!  interior = x >= K & ~band;
%!  L = uint8(L + 3 * randn(H, W));
%!  R = uint8(R + 3 * randn(H, W));
%!endfunction

%!test
%! % The labelling of pairs with a known disparity field: at most 1 % of the interior pixels more
%! % than one disparity off, where the best match per pixel misses far more.
%! randn('state', 7); rand('state', 7);
%! K = 12;
%! for trial = 1:3
%!   [L, R, truth, interior] = two_planes(60, 90, K);
%!   assert(nnz(~interior & (1:90) >= K) > 60);    % the occluded band is there
%!   D = rungcut_stereo_example(L, R, K);
%!   assert(size(D), [60 90]);
%!   off = abs(D - truth) > 1;
%!   assert(mean(off(interior)) <= 0.01, 'trial %d: %.2f %%', trial, 100 * mean(off(interior)));
%!   [~, wta] = min(rungcut_stereo_costs(L, R, K), [], 1);
%!   off = abs(reshape(wta - 1, size(L)) - truth) > 1;
%!   assert(mean(off(interior)) > 0.2);
%! end

%!error <expected rungcut_stereo_example, rungcut_stereo_example\(OUTDIR\) or rungcut_stereo_example\(L, R, K\)> rungcut_stereo_example(1, 2)

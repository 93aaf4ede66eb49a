function info = rungcut_stereo_example(outdir)
% RUNGCUT_STEREO_EXAMPLE  Depth map of a synthetic stereo pair by one exact graph cut.
%
%   RUNGCUT_STEREO_EXAMPLE makes a 120 x 160 stereo pair of a textured scene (a background wall,
%   a slanted floor, a box and a ball at 12 disparities 0..11), matches the left image against
%   the right one, and finds the disparity map D minimising
%
%       sum over pixels of C(p, D(p))  +  sum over 4-neighbours w(p,q) * |D(p) - D(q)|
%
%   where C is the (truncated) absolute difference between the left pixel and the right pixel
%   D(p) columns to its left, and the weight w(p,q) of the total-variation prior is three
%   times larger where the left image is smooth than across its intensity edges (depth jumps
%   usually sit on image edges). It compares the result with the per-pixel best match
%   ("winner takes all", no prior) and with the true depth, prints energies, error rates and the
%   time, and writes stereo_left.png, stereo_right.png, stereo_truth.png, stereo_wta.png,
%   stereo_result.png and stereo_strip.png (left image | truth | winner takes all | result) into
%   the current folder.
%
%   RUNGCUT_STEREO_EXAMPLE(OUTDIR) writes the pictures into OUTDIR (created if missing).
%   INFO = RUNGCUT_STEREO_EXAMPLE(...) returns the energies, error rates, time and file names.
%
%   The prior is one table |a - b| scaled per edge by the contrast weights:
%   [x, en] = rungcut_mex(E, f1, T, w) with w an int32 weight per edge.
%
%   See also RUNGCUT_MEX, RUNGCUT_GRID_EDGES, RUNGCUT_CONVEX_F2, RUNGCUT_DENOISE_EXAMPLE.

  if (nargin < 1)
    outdir = pwd();
  end
  if (exist('rungcut_mex') ~= 3)
    error(['rungcut_stereo_example: the rungcut_mex module is not on the path (or its help file ' ...
           'rungcut_mex.m is found before it): load the package with "pkg load rungcut", or add the ' ...
           'folder that holds rungcut_mex.mex and rungcut_mex.m with addpath']);
  end
  if (~exist(outdir, 'dir'))
    mkdir(outdir);
  end
  seed_random(2);

  K = 12;                                  % disparities 0..K-1
  sz = [120 160];
  [left, right, truth] = stereo_pair(sz);

  % Matching costs: truncated absolute difference of single pixels, which on its own is highly
  % ambiguous; right pixels beyond the image border cost the truncation value.
  trunc = 40;
  C = zeros([sz, K]);
  for d = 0:K - 1
    shifted = [nan(sz(1), d), right(:, 1:end - d)];
    diffs = min(abs(left - shifted), trunc);
    diffs(isnan(diffs)) = trunc;
    C(:, :, d + 1) = diffs;
  end
  f1 = int32(round(4 * reshape(permute(C, [3 1 2]), K, [])));
  [~, wta] = min(f1, [], 1);
  wta = reshape(wta - 1, sz);

  % Contrast-sensitive weights on a 4-connected grid.
  E = rungcut_grid_edges(sz, 4);
  dI = abs(left(E(1, :) + 1) - left(E(2, :) + 1));
  lambda = 10;
  w = int32(lambda * (1 + 2 * (dI < 12)));
  T = rungcut_convex_f2(K, 'tv');           % |a - b|; edge e costs w(e) * T

  t0 = tic();
  [x, en] = rungcut_mex(E, f1, T, w);
  seconds = toc(t0);
  result = reshape(double(x), sz);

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
  fprintf('  pixel matching costs, total-variation prior with weights %d / %d (image edge / smooth)\n', ...
          lambda, 3 * lambda);
  fprintf('  energy of winner takes all %12.0f\n', info.energy_wta);
  fprintf('  energy of the true depth   %12.0f\n', info.energy_truth);
  fprintf('  energy of the result       %12.0f  (the exact minimum)\n', info.energy_result);
  fprintf('  pixels with a wrong disparity: winner takes all %.1f %%, result %.1f %%\n', ...
          100 * info.bad_wta, 100 * info.bad_result);
  fprintf('  solved in %.2f s (%d network nodes)\n', seconds, prod(sz) * (K - 1));
  fprintf(['  pictures in %s:\n    stereo_strip.png (left image | truth | winner takes all | result), ' ...
           'stereo_left.png,\n    stereo_right.png, stereo_truth.png, stereo_wta.png, stereo_result.png\n'], outdir);
  if (nargout == 0)
    clear info;
  end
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
  left = min(max(left + 3 * randn(sz), 0), 255);
  right = min(max(right + 3 * randn(sz), 0), 255);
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

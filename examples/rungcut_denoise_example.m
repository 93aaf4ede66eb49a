function info = rungcut_denoise_example(outdir)
% RUNGCUT_DENOISE_EXAMPLE  Denoises a synthetic image with K intensity levels by one exact graph cut.
%
%   RUNGCUT_DENOISE_EXAMPLE draws a 128 x 128 test image with 16 gray levels (a ramp, a disc, a
%   square, a triangle and thin stripes), adds strong Gaussian noise, and restores it by
%   minimising, over all images X with levels 0..15,
%
%       sum over pixels of 4*(X - Y)^2  +  20 * sum over 4-neighbours |X(p) - X(q)|
%
%   (Y the noisy image, rounded and clipped to the levels 0..15): a quadratic data term and a
%   total-variation prior. It prints the energies of the noisy, the clean and the restored image,
%   how many pixels are off, and the time, and writes the pictures denoise_clean.png,
%   denoise_noisy.png, denoise_result.png and denoise_strip.png (the three side by side) into
%   the current folder.
%
%   RUNGCUT_DENOISE_EXAMPLE(OUTDIR) writes the pictures into OUTDIR (created if missing).
%   INFO = RUNGCUT_DENOISE_EXAMPLE(...) returns the energies, error rates, time and file names.
%
%   Both terms go to the module by offset, rungcut_mex(E, {D, Y}, P): D(d + K) = 4*d^2 is the
%   cost of a level d above the observation and P(d + K) = 20*|d| that of a difference d
%   between neighbours, so no K x nV array of unary costs and no K x K table is built. The
%   module returns the minimal energy with the labelling, [x, en] = rungcut_mex(...).
%
%   Runs headless (octave-cli, matlab -batch): the pictures are written with imwrite.
%
%   See also RUNGCUT_MEX, RUNGCUT_GRID_EDGES, RUNGCUT_CONVEX_F2, RUNGCUT_ENERGY.

  if (nargin < 1)
    outdir = pwd();
  end
  if (exist('rungcut_mex') ~= 3)
    error(['rungcut_denoise_example: the rungcut_mex module is not on the path (or its help file ' ...
           'rungcut_mex.m is found before it): load the package with "pkg load rungcut", or add the ' ...
           'folder that holds rungcut_mex.mex and rungcut_mex.m with addpath']);
  end
  if (~exist(outdir, 'dir'))
    mkdir(outdir);
  end
  seed_random(1);

  K = 16;                    % intensity levels 0..K-1
  sz = [128 128];
  clean = test_image(sz, K);
  sigma = 3;                 % noise, in levels (about 48 of 255 gray values)
  y = double(clean) + sigma * randn(sz);
  noisy = min(max(round(y), 0), K - 1);

  % Unary costs by offset: level k at pixel v costs D(k - noisy(v) + K) = 4*(k - noisy(v))^2.
  data = {4 * int32(-(K - 1):(K - 1)) .^ 2, int32(noisy)};
  % Pairwise costs by offset, the same for every edge of the grid: lambda * |a - b|.
  lambda = 20;
  E = rungcut_grid_edges(sz, 4);
  P = lambda * rungcut_convex_f2(K, 'tv', 'offset');

  t0 = tic();
  [x, en] = rungcut_mex(E, data, P);
  seconds = toc(t0);
  result = reshape(double(x), sz);

  info.K = K;
  info.size = sz;
  info.edges = size(E, 2);
  info.seconds = seconds;
  info.energy_noisy = rungcut_energy(E, data, P, noisy(:));
  info.energy_clean = rungcut_energy(E, data, P, clean(:));
  info.energy_result = en;
  info.energy_check = rungcut_energy(E, data, P, x);
  info.off_noisy = mean(abs(noisy(:) - double(clean(:))) > 1);
  info.off_result = mean(abs(result(:) - double(clean(:))) > 1);

  to_gray = @(img) uint8(round(double(img) * 255 / (K - 1)));
  gap = 255 * ones(sz(1), 6, 'uint8');
  strip = [to_gray(clean), gap, to_gray(noisy), gap, to_gray(result)];
  info.files = {fullfile(outdir, 'denoise_clean.png'), fullfile(outdir, 'denoise_noisy.png'), ...
                fullfile(outdir, 'denoise_result.png'), fullfile(outdir, 'denoise_strip.png')};
  imwrite(to_gray(clean), info.files{1});
  imwrite(to_gray(noisy), info.files{2});
  imwrite(to_gray(result), info.files{3});
  imwrite(strip(ceil((1:2 * end) / 2), ceil((1:2 * end) / 2)), info.files{4});

  fprintf('Denoising: %d x %d image, %d intensity levels, 4-connected grid (%d edges),\n', ...
          sz(1), sz(2), K, info.edges);
  fprintf('  quadratic data term, total-variation prior with weight %d; noise sigma %g levels\n', ...
          lambda, sigma);
  fprintf('  energy of the noisy image  %12.0f\n', info.energy_noisy);
  fprintf('  energy of the clean image  %12.0f\n', info.energy_clean);
  fprintf('  energy of the result       %12.0f  (the exact minimum)\n', info.energy_result);
  fprintf('  pixels more than one level off the clean image: noisy %.1f %%, result %.1f %%\n', ...
          100 * info.off_noisy, 100 * info.off_result);
  fprintf('  solved in %.2f s (%d network nodes)\n', seconds, prod(sz) * (K - 1));
  fprintf('  pictures in %s:\n    denoise_strip.png (clean | noisy | result), denoise_clean.png, denoise_noisy.png, denoise_result.png\n', ...
          outdir);
  if (nargout == 0)
    clear info;
  end
end

function img = test_image(sz, K)
  % A ramp background with a disc, a square, a triangle and thin stripes, levels 0..K-1.
  [r, c] = ndgrid(1:sz(1), 1:sz(2));
  img = round(2 + 4 * r / sz(1));
  img((r - 40) .^ 2 + (c - 42) .^ 2 <= 24 ^ 2) = K - 3;
  img(r >= 74 & r <= 112 & c >= 14 & c <= 52) = 0;
  img(r >= 70 & r <= 116 & c >= 64 & c <= 108 & abs(c - 86) <= (r - 70) / 2) = 9;
  stripes = r >= 10 & r <= 56 & c >= 84 & c <= 120;
  img(stripes & mod(floor((c - 84) / 4), 2) == 0) = K - 1;
  img(stripes & mod(floor((c - 84) / 4), 2) == 1) = 4;
  img = uint8(img);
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
%!   evalc('info = rungcut_denoise_example(d);');
%!   for k = 1:numel(info.files)
%!     assert(exist(info.files{k}, 'file') == 2);
%!   end
%!   assert(info.energy_result < info.energy_clean);
%!   assert(info.energy_result, info.energy_check);
%!   assert(info.energy_clean < info.energy_noisy);
%!   assert(info.off_result < info.off_noisy / 5);
%!   strip = imread(info.files{4});
%!   assert(size(strip), 2 * [128, 3 * 128 + 12]);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, 'local');
%!   if (exist(d, 'dir'))
%!     rmdir(d, 's');
%!   end
%! end_unwind_protect

function info = rungcut_frames_example(outdir, nworkers)
% RUNGCUT_FRAMES_EXAMPLE  Denoises the frames of a video side by side on several cores, one module per worker.
%
%   RUNGCUT_FRAMES_EXAMPLE makes a synthetic video of 12 frames of 128 x 192 pixels with 16 gray
%   levels (a disc and a square moving over a ramp), adds strong Gaussian noise and restores every
%   frame on its own, with the energy of RUNGCUT_DENOISE_EXAMPLE (a quadratic data term and a
%   total-variation prior of weight 20). The frames are independent problems, so worker processes
%   of Octave's parallel package solve them side by side (parcellfun), each with its own copy of
%   the module. The example solves them once more one after the other in this process, checks that
%   both runs give the same labellings and energies, prints both times and the peak resident memory
%   of every worker, and writes frames_strip.png (noisy frames above, restored frames below) into
%   the current folder.
%
%   RUNGCUT_FRAMES_EXAMPLE(OUTDIR) writes the picture into OUTDIR (created if missing).
%   RUNGCUT_FRAMES_EXAMPLE(OUTDIR, NWORKERS) uses NWORKERS worker processes (default: the number
%   of cores; at most one per frame, and parcellfun starts at most one per core).
%   INFO = RUNGCUT_FRAMES_EXAMPLE(...) returns the times, energies, error rates, worker memory and
%   file name.
%
%   Needs GNU Octave's parallel package (Debian and Ubuntu: apt-get install octave-parallel; else
%   pkg install -forge parallel). In MATLAB, write the loop over the frames as a parfor loop
%   instead; see the README.
%
%   The pattern, for frames of a video, slices of a volume or a sweep over a parameter:
%
%     pkg load parallel
%     solve = @(f1) rungcut_mex(E, f1, P);       % E and P are the same for every frame
%     work = tempname(); mkdir(work); old = cd(work);
%     [x, en] = parcellfun(nworkers, solve, f1s, 'UniformOutput', false);   % f1s: cell of frames,
%                                                  % each its data term, here {D, noisy frame}
%     cd(tempdir());
%     parcellfun(nworkers, @(k) k, num2cell(1:nworkers));    % the workers move to tempdir
%     cd(old); rmdir(work);
%     parcellfun_set_nproc(0);                                % ends the workers (optional)
%
%   The workers stay alive between parcellfun calls (each call moves them to its current folder)
%   until parcellfun_set_nproc(0) or the end of Octave. The empty job run from tempdir matters
%   with the parallel package 4.0.1: once the folder of the last job is gone, parcellfun can no
%   longer start workers ("could not change directory in slave").
%   The workers must run in a folder without a subfolder named log: every process that loads the
%   module empties log/output.txt, log/errors.log and log/out1.txt there, and parcellfun starts its
%   workers in the current folder, so the workers would empty and write each other's files. An
%   empty temporary folder has no log folder, and the module writes nothing there.
%
%   Memory: each worker holds the arguments and the network of the frame it is solving (see
%   Limits in "help rungcut_mex") on top of Octave's own footprint, so n workers need n times one
%   solve's memory at once. Each worker also receives its own copy of the variables the function
%   handle captures (E and P here).
%
%   See also RUNGCUT_MEX, RUNGCUT_DENOISE_EXAMPLE, RUNGCUT_GRID_EDGES, RUNGCUT_CONVEX_F2.

  if (nargin < 1 || isempty(outdir))
    outdir = pwd();
  end
  if (nargin < 2 || isempty(nworkers))
    nworkers = nproc();
  end
  if (exist('rungcut_mex') ~= 3)
    error(['rungcut_frames_example: the rungcut_mex module is not on the path (or its help file ' ...
           'rungcut_mex.m is found before it): load the package with "pkg load rungcut", or add the ' ...
           'folder that holds rungcut_mex.mex and rungcut_mex.m with addpath']);
  end
  if (~exist('OCTAVE_VERSION', 'builtin'))
    error('rungcut_frames_example: runs in GNU Octave; in MATLAB use parfor, see the README');
  end
  try
    pkg('load', 'parallel');
  catch
    error(['rungcut_frames_example: needs the parallel package of GNU Octave ' ...
           '(apt-get install octave-parallel, or pkg install -forge parallel)']);
  end
  if (~exist(outdir, 'dir'))
    mkdir(outdir);
  end
  outdir = make_absolute(outdir);
  randn('state', 3);

  K = 16;
  sz = [128 192];
  nframes = 12;
  sigma = 3;
  lambda = 20;
  clean = cell(1, nframes);
  noisy = cell(1, nframes);
  for k = 1:nframes
    clean{k} = test_frame(sz, K, (k - 1) / (nframes - 1));
    y = clean{k} + sigma * randn(sz);
    noisy{k} = min(max(round(y), 0), K - 1);
  end
  % The data terms by offset: D(d + K) = 4*d^2 is the cost of a level d above the noisy level.
  D = 4 * int32(-(K - 1):(K - 1)) .^ 2;
  f1s = cellfun(@(y) {D, int32(y)}, noisy, 'UniformOutput', false);
  % The same grid and the same prior by offset, lambda * |a - b|, for every frame.
  E = rungcut_grid_edges(sz, 4);
  P = lambda * rungcut_convex_f2(K, 'tv', 'offset');
  solve = @(f1) rungcut_mex(E, f1, P);

  nworkers = max(1, min(nworkers, nframes));
  work = tempname();
  mkdir(work);
  old = cd(work);
  % One thread per worker: the workers already share the cores. parcellfun starts its workers with
  % this process's environment, which is restored afterwards.
  threads = getenv('RUNGCUT_THREADS');
  setenv('RUNGCUT_THREADS', '1');
  try
    t0 = tic();
    [xs, ens] = parcellfun(nworkers, solve, f1s, 'UniformOutput', false, 'VerboseLevel', 0);
    info.seconds_parallel = toc(t0);
    info.worker_peak_mb = worker_peaks_mb();
  catch err
    restore_threads(threads);
    cd(old);
    release_workers(work, nworkers);
    rethrow(err);
  end
  restore_threads(threads);
  cd(old);
  info.log_in_workers_folder = exist(fullfile(work, 'log'), 'dir') == 7;
  release_workers(work, nworkers);

  t0 = tic();
  [ys, ens_serial] = cellfun(solve, f1s, 'UniformOutput', false);
  info.seconds_serial = toc(t0);

  info.K = K;
  info.size = sz;
  info.frames = nframes;
  % parcellfun starts at most one worker per core.
  info.workers = min(nworkers, nproc());
  info.same = isequal(xs, ys) && isequal(ens, ens_serial);
  info.energies = [ens{:}];
  restored = cellfun(@(x) reshape(double(x), sz), xs, 'UniformOutput', false);
  off = @(a, b) mean(abs(a(:) - b(:)) > 1);
  info.off_noisy = mean(cellfun(off, noisy, clean));
  info.off_result = mean(cellfun(off, restored, clean));

  to_gray = @(img) uint8(round(double(img) * 255 / (K - 1)));
  show = [1 4 7 10 12];
  gap = 255 * ones(sz(1), 4, 'uint8');
  top = [];
  bottom = [];
  for k = show
    top = [top, to_gray(noisy{k}), gap];
    bottom = [bottom, to_gray(restored{k}), gap];
  end
  info.file = fullfile(outdir, 'frames_strip.png');
  imwrite([top; 255 * ones(4, columns(top), 'uint8'); bottom], info.file);

  fprintf('Frames: %d frames of %d x %d pixels, %d levels, total variation of weight %d, noise sigma %g\n', ...
          nframes, sz(1), sz(2), K, lambda, sigma);
  fprintf(['  %d workers side by side: %.2f s (starting the workers included); one after the other ' ...
           'in this process: %.2f s\n'], info.workers, info.seconds_parallel, info.seconds_serial);
  fprintf('  same labellings and energies in both runs: %s\n', mat2str(info.same));
  if (~isempty(info.worker_peak_mb))
    fprintf('  peak resident memory of the workers: %s MB\n', mat2str(round(info.worker_peak_mb)));
  end
  fprintf('  pixels more than one level off the clean frames: noisy %.1f %%, result %.1f %%\n', ...
          100 * info.off_noisy, 100 * info.off_result);
  fprintf('  picture: %s (noisy frames above, restored below)\n', info.file);
  if (nargout == 0)
    clear info;
  end
end

function img = test_frame(sz, K, t)
  % A ramp with a disc moving from left to right and a square moving down, at time t in 0..1.
  [r, c] = ndgrid(1:sz(1), 1:sz(2));
  img = round(2 + 5 * c / sz(2));
  cc = 20 + t * (sz(2) - 40);
  img((r - sz(1) / 2) .^ 2 + (c - cc) .^ 2 <= 16 ^ 2) = K - 2;
  rr = 8 + t * (sz(1) - 40);
  img(r >= rr & r <= rr + 24 & c >= 70 & c <= 94) = 1;
end

function mb = worker_peaks_mb()
  % Peak resident memory of the parallel package's workers, the child processes of this one (Linux).
  mb = [];
  files = glob(sprintf('/proc/%d/task/*/children', getpid()));
  for k = 1:numel(files)
    for pid = str2num(fileread(files{k}))
      status = sprintf('/proc/%d/status', pid);
      if (exist(status, 'file'))
        kb = regexp(fileread(status), 'VmHWM:\s*(\d+)', 'tokens', 'once');
        if (~isempty(kb))
          mb(end + 1) = str2double(kb{1}) / 1024;
        end
      end
    end
  end
end

function release_workers(work, nworkers)
  % Moves the workers to the system's temporary folder with an empty job, removes their own
  % temporary folder and ends them. (With the parallel package 4.0.1, parcellfun cannot start
  % workers any more once the folder of its last job is gone: "could not change directory in
  % slave"; the system's temporary folder does not go away.)
  old = cd(tempdir());
  try
    parcellfun(nworkers, @(k) k, num2cell(1:nworkers), 'VerboseLevel', 0);
  catch
  end
  cd(old);
  rmdir_quiet(work);
  parcellfun_set_nproc(0);
end

function p = make_absolute(p)
  old = cd(p);
  p = pwd();
  cd(old);
end

function restore_threads(threads)
  if isempty(threads)
    unsetenv('RUNGCUT_THREADS');
  else
    setenv('RUNGCUT_THREADS', threads);
  end
end

function rmdir_quiet(d)
  if (exist(d, 'dir'))
    confirm_recursive_rmdir(false, 'local');
    rmdir(d, 's');
  end
end

%!test
%! % Two workers give what one process gives, in a folder of their own without a log folder, also
%! % when the caller's folder has one; the caller stays in its folder.
%! d = tempname(); mkdir(d); mkdir(fullfile(d, 'log'));
%! old = cd(d);
%! unwind_protect
%!   evalc('info = rungcut_frames_example(fullfile(d, ''pictures''), 2);');
%!   assert(strcmp(pwd(), d));
%!   assert(info.same);
%!   assert(info.workers, min(2, nproc()));
%!   assert(~info.log_in_workers_folder);
%!   assert(numel(info.energies), 12);
%!   assert(info.off_result < info.off_noisy / 5);
%!   assert(exist(info.file, 'file') == 2);
%!   assert(numel(info.worker_peak_mb), info.workers);
%!   assert(all(info.worker_peak_mb > 10));
%! unwind_protect_cleanup
%!   cd(old);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(d, 's');
%! end_unwind_protect

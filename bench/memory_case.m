## memory_case (n, K, form)
## One total-variation denoising problem of an n x n synthetic image with K levels on the 4-connected
## grid, built and solved in the form given: "compact" (one K x K table and per-edge weights), "full"
## (the K x K x nE stack of the same tables) or "none" (nothing is built: Octave's own footprint).
## "workers": four such frames (different noise) in the compact form, solved by two workers of the
## parallel package; prints the peak resident memory of each worker and of this process.
## Prints the sizes, the time of the call, the minimal energy and a checksum of the labelling; run it
## under /usr/bin/time -v for the peak resident memory (bench/memory.sh does).
function memory_case (n, K, form)
  if (strcmp (form, "none"))
    printf ("form none\n");
    return;
  endif
  if (strcmp (form, "workers"))
    workers_case (n, K);
    return;
  endif
  rand ("state", 1); randn ("state", 1);
  y = noisy_image (n, K);
  f1 = unary (y, K);
  clear y;
  E = rungcut_grid_edges ([n n], 4);
  nE = columns (E);
  w = 20 * ones (1, nE, "int32");
  switch (form)
    case "compact"
      T = rungcut_convex_f2 (K, "tv");
      t = tic ();
      [x, en] = rungcut_mex (E, f1, T, w);
      secs = toc (t);
    case "full"
      f2 = rungcut_convex_f2 (K, "tv", w);
      t = tic ();
      [x, en] = rungcut_mex (E, f1, f2);
      secs = toc (t);
    otherwise
      error ("memory_case: form must be compact, full or none");
  endswitch
  printf ("form %s n %d K %d nV %d nE %d\n", form, n, K, n * n, nE);
  printf ("call_s %.2f\nenergy %.17g\nchecksum %.17g\n", secs, en, sum (double (x) .* (1:numel (x))'));
endfunction

function y = noisy_image (n, K)
  [r, c] = ndgrid (1:n, 1:n);
  clean = round ((K - 1) * (0.2 + 0.5 * c / n));
  clean((r - n / 2) .^ 2 + (c - n / 3) .^ 2 <= (n / 5) ^ 2) = K - 1;
  y = clean(:)' + (K / 5) * randn (1, n * n);
endfunction

function f1 = unary (y, K)
  f1 = int32 (round (4 * bsxfun (@minus, (0:K - 1)', y) .^ 2));
endfunction

function workers_case (n, K)
  pkg load parallel
  randn ("state", 1);
  f1s = cell (1, 4);
  for k = 1:4
    f1s{k} = unary (noisy_image (n, K), K);
  endfor
  E = rungcut_grid_edges ([n n], 4);
  w = 20 * ones (1, columns (E), "int32");
  T = rungcut_convex_f2 (K, "tv");
  work = tempname (); mkdir (work); old = cd (work);
  t = tic ();
  [x, en] = parcellfun (2, @(f1) rungcut_mex (E, f1, T, w), f1s, "UniformOutput", false, "VerboseLevel", 0);
  secs = toc (t);
  peaks = [];
  for file = glob (sprintf ("/proc/%d/task/*/children", getpid ()))'
    for pid = str2num (fileread (file{1}))
      kb = regexp (fileread (sprintf ("/proc/%d/status", pid)), 'VmHWM:\s*(\d+)', "tokens", "once");
      peaks(end + 1) = str2double (kb{1}) / 1024;
    endfor
  endfor
  cd (tempdir ());
  parcellfun (2, @(k) k, {1, 2}, "VerboseLevel", 0);
  cd (old); rmdir (work);
  parcellfun_set_nproc (0);
  own = regexp (fileread ("/proc/self/status"), 'VmHWM:\s*(\d+)', "tokens", "once");
  printf ("form workers n %d K %d frames 4 workers 2\n", n, K);
  printf ("call_s %.2f\nworker_peak_mb %s\nparent_peak_mb %.0f\nenergy %.17g\n", secs, ...
          mat2str (round (peaks)), str2double (own{1}) / 1024, en{1});
endfunction

## memory_case (n, K, form)
## One total-variation denoising problem of an n x n synthetic image with K levels on the 4-connected
## grid, built and solved in the form given: "compact" (one K x K table and per-edge weights), "full"
## (the K x K x nE stack of the same tables) or "none" (nothing is built: Octave's own footprint).
## Prints the sizes, the time of the call, the minimal energy and a checksum of the labelling; run it
## under /usr/bin/time -v for the peak resident memory (bench/memory.sh does).
function memory_case (n, K, form)
  if (strcmp (form, "none"))
    printf ("form none\n");
    return;
  endif
  rand ("state", 1); randn ("state", 1);
  [r, c] = ndgrid (1:n, 1:n);
  clean = round ((K - 1) * (0.2 + 0.5 * c / n));
  clean((r - n / 2) .^ 2 + (c - n / 3) .^ 2 <= (n / 5) ^ 2) = K - 1;
  y = clean(:)' + (K / 5) * randn (1, n * n);
  clear r c clean;
  f1 = int32 (round (4 * bsxfun (@minus, (0:K - 1)', y) .^ 2));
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

## octave_call (dir, mexdir, baredir, calls)
## Times calls of rungcut_mex (the module, from mexdir) and of rungcut_bare_mex (the reduction without the
## gateway, from baredir) on the problem stored in dir (dims.txt, E.bin, f1.bin, f2.bin, int32), in turn,
## after one warm-up call of each. Prints "call_s <seconds>" and "bare_s <seconds>" per timed call, the
## energy of the module's labelling, and whether both labellings agree. Then the fixed cost of a call:
## the mean time of many calls of each on a two-vertex problem, "tiny_call_us" and "tiny_bare_us".
function octave_call (dir, mexdir, baredir, calls)
  addpath (mexdir);
  addpath (baredir);
  d = load (fullfile (dir, "dims.txt"));
  K = d(1); nV = d(2); nE = d(3);
  E = reshape (read_int32 (fullfile (dir, "E.bin")), 2, nE);
  f1 = reshape (read_int32 (fullfile (dir, "f1.bin")), K, nV);
  f2 = reshape (read_int32 (fullfile (dir, "f2.bin")), K, K, nE);
  x = rungcut_mex (E, f1, f2);
  y = rungcut_bare_mex (E, f1, f2);
  for c = 1:calls
    t = tic ();
    x = rungcut_mex (E, f1, f2);
    printf ("call_s %.9f\n", toc (t));
    t = tic ();
    y = rungcut_bare_mex (E, f1, f2);
    printf ("bare_s %.9f\n", toc (t));
  endfor
  printf ("same %d\n", isequal (x, y));
  x = double (x);
  lin1 = x' + 1 + K * (0:nV-1);
  en = sum (double (f1(lin1)));
  lin2 = x(E(1,:) + 1)' + 1 + K * x(E(2,:) + 1)' + K * K * (0:nE-1);
  en += sum (double (f2(lin2)));
  printf ("energy %d\n", en);
  E = int32 ([0 1; 1 0]);
  f1 = int32 ([0 1; 1 0]);
  f2 = int32 (reshape ([0 1 1 0 0 1 1 0], 2, 2, 2));
  n = 2000;
  x = rungcut_mex (E, f1, f2);
  y = rungcut_bare_mex (E, f1, f2);
  t = tic ();
  for c = 1:n
    x = rungcut_mex (E, f1, f2);
  endfor
  printf ("tiny_call_us %.3f\n", 1e6 * toc (t) / n);
  t = tic ();
  for c = 1:n
    y = rungcut_bare_mex (E, f1, f2);
  endfor
  printf ("tiny_bare_us %.3f\n", 1e6 * toc (t) / n);
endfunction

function v = read_int32 (name)
  f = fopen (name, "rb");
  v = fread (f, Inf, "int32=>int32");
  fclose (f);
endfunction

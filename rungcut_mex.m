% RUNGCUT_MEX  Exact minimum of a multi-label energy with submodular pairwise costs (one graph cut).
%
%   X = RUNGCUT_MEX(E, F1, T, W) gives each of nV vertices one of K ordered labels 0..K-1 so that
%
%       energy(X) = sum over vertices v of F1(X(v)+1, v)
%                 + sum over edges e of W(e) * T(X(s)+1, X(t)+1),   s = E(1,e)+1, t = E(2,e)+1,
%
%   is as small as possible: one K x K table T of pairwise costs, scaled per edge by a weight.
%   The minimum is exact, not an approximation, provided T is submodular (see below); the work
%   is one minimum cut on a network with K-1 nodes per vertex. Typical uses: denoising or
%   segmenting images and volumes with K levels or classes, stereo depth maps, any labelling
%   with a convex prior on label differences (weighted by contrast, edge length, ...).
%
%   X = RUNGCUT_MEX(E, F1, T) is the same with every weight 1: T is the table of every edge.
%
%   X = RUNGCUT_MEX(E, F1, F2) takes one table per edge instead, a K x K x nE stack (the full
%   form): edge e costs F2(X(s)+1, X(t)+1, e). It is needed only when the tables of the edges
%   are not multiples of one table; it takes 4*K^2 bytes per edge (2 GB for a 4-connected
%   1024 x 1024 image at K = 16, 8 GB at K = 32), which the forms with T never store.
%
%   X = RUNGCUT_MEX(E, F1, P, W) and X = RUNGCUT_MEX(E, F1, P) take the prior by offset instead
%   of T: a vector P of the 2K-1 costs of the label difference a - b, T(a+1, b+1) = P(a - b + K)
%   (RUNGCUT_CONVEX_F2(K, G, 'offset') makes it). The K x K table is never formed.
%
%   In every form, the data term may come by offset, {D, Y} or {D, Y, S}, or by columns,
%   {F, IDX}, in place of F1 (see Arguments): D holds the 2K-1 costs of a label's offset from
%   an observation and Y one observation per vertex, so the K x nV costs are never stored (F1
%   takes 4*K bytes per vertex: 268 MB for a 512 x 512 image at K = 256). With {D, Y} and P
%   only D and P grow with K, and 16-bit images (K = 65536) solve by the level path below.
%
%   [X, EN] = RUNGCUT_MEX(...) also returns the minimal energy, energy(X), as a double: summed
%   exactly in integers, however large, and rounded once.
%
% Arguments (all int32; convert with int32(round(...)) first)
%   E    2 x nE       edge list. Column e holds the 0-based ids (0..nV-1) of the first and the
%                     second vertex of edge e; vertex v is column v+1 of F1. Edges are ordered
%                     pairs (the rows of a table belong to the first vertex); repeated edges
%                     and loops are allowed. Rows after the second are checked as ids, not used.
%   F1   K x nV       unary costs: F1(k+1, v+1) is the cost of label k at vertex v. The number
%                     of rows is the number of labels K, the number of columns that of vertices.
%   T    K x K        the pairwise table of every edge: T(a+1, b+1) is the cost of label a at the
%                     first vertex and label b at the second vertex of an edge.
%   W    nE weights   a row or a column, each 0 or more: edge e costs W(e) * T. The products are
%                     formed inside the module, exactly (they may exceed the int32 range as long
%                     as the network's range below holds); with no edges W is empty ([]).
%                     A weight of 0 switches its edge off.
%   F2   K x K x nE   instead of T and W: the pairwise tables, column-major; F2(a+1, b+1, e) is
%                     the cost of label a at the first vertex and label b at the second vertex
%                     of edge e. With exactly one edge the platform stores K x K x 1 as K x K,
%                     which is the form with T: the same problem.
%   P    2K-1 values  instead of T, with W or without: the prior by offset, a row or a column
%                     with T(a+1, b+1) = P(a - b + K). P(1) is the cost of a - b = -(K-1), P(K)
%                     that of a = b, P(2K-1) that of a - b = K-1. A third argument that is a
%                     vector of more than one value is P; at K = 1, a 1 x 1 P and a 1 x 1 T
%                     are the same.
%   {D, Y}            instead of F1, the data term by offset. D is a vector of 2K-1 costs, so
%                     K = (numel(D)+1)/2: D(d + K) is the cost of a label d above the
%                     observation, d = -(K-1)..K-1. Y holds one observation per vertex, each in
%                     0..K-1, in an array of any shape (an image as it is); nV = numel(Y), and
%                     F1(k+1, v+1) = D(k - Y(v+1) + K).
%   {D, Y, S}         the same, weighted per vertex: S holds as many weights as Y, each 0 or
%                     more, and F1(k+1, v+1) = S(v+1) * D(k - Y(v+1) + K). Each product must
%                     fit int32.
%   {F, IDX}          instead of F1, the data term by columns: F is K x M with at least 2 rows
%                     and 2 columns, IDX holds one 0-based column of F per vertex, each in
%                     0..M-1, in an array of any shape; F1(:, v+1) = F(:, IDX(v+1) + 1). Use
%                     it when many vertices share a few columns of costs.
%   K always comes from the data term: the rows of F1 or F, or (numel(D)+1)/2. T must then be
%   K x K, P hold 2K-1 values, and F2 be K x K x nE. A cell of two whose first element is a
%   vector is {D, Y}; so is a one-column F, which therefore goes in as [F F] (IDX unchanged).
%   Where this text speaks of the tables F2(:,:,e), those of the forms with T are W(e) * T (or T),
%   with T the table of P in the forms with P; and F1 stands for the costs that a cell describes.
%
%   For an image I, the vertex of pixel I(r,c) is (r-1) + size(I,1)*(c-1), F1 has one column per
%   pixel of I(:) (as Y does in {D, int32(I)}, with I as it is), and the result maps back with
%   reshape(X, size(I)). RUNGCUT_GRID_EDGES makes E for 2-D and 3-D grids, RUNGCUT_CONVEX_F2
%   makes T (or F2, or P) from a convex function of a - b, RUNGCUT_CONTRAST_WEIGHTS makes W from
%   the contrast of an image, and RUNGCUT_STEREO_COSTS makes F1 of a rectified stereo pair.
%   Where a dense F1 is needed for costs that follow an observation, gather its columns from a
%   small table instead of computing every entry, e.g. for 256 levels
%       C = int32((0:255)' - (0:255)) .^ 2;  F1 = C(:, double(Y(:)) + 1);
%   (C(k+1, o+1) is the cost of level k at observation o); arithmetic on a K x nV double array
%   such as bsxfun(@minus, (0:255)', Y(:)') .^ 2 can take longer than the cut itself.
%
% Result
%   X    nV x 1 int32 column: X(v+1) is the label of vertex v. Of all labellings with the minimal
%        energy, X is the one with the smallest label at every vertex (the "lower cut"; it is
%        well defined because, with submodular tables, the element-wise minimum of two
%        minimisers is again a minimiser). Ties are thus resolved towards label 0. For the
%        largest minimiser, solve with the label order reversed:
%            Xup = (K-1) - rungcut_mex(E, F1(end:-1:1, :), T(end:-1:1, end:-1:1), W);
%            Xup = (K-1) - rungcut_mex(E, F1(end:-1:1, :), F2(end:-1:1, end:-1:1, :));
%        and with the other forms
%            Xup = (K-1) - rungcut_mex(E, {D(end:-1:1), (K-1) - Y, S}, P(end:-1:1), W);
%            Xup = (K-1) - rungcut_mex(E, {F(end:-1:1, :), IDX}, P(end:-1:1), W);
%   EN   1 x 1 double, the energy of X (the minimum). Up to 2^53 in magnitude it is exact;
%        beyond, the nearest double. It equals rungcut_energy of X with the same arguments
%        wherever that one is exact.
%
% Submodular tables
%   A K x K table T is submodular when all its second differences are 0 or negative,
%       T(i+1,j+1) + T(i,j) - T(i,j+1) - T(i+1,j) <= 0   for all i, j in 1..K-1,
%   i.e. raising both labels together never costs more than raising them one at a time. With
%   weights, T itself must be submodular (only edges whose weight is not 0 are looked at: with
%   every weight 0 any T solves). Test T, or every table of F2 at once (ok is true when the
%   module accepts it), and find the first bad edge of F2:
%       d = diff(diff(double(T), 1, 1), 1, 2);  ok = all(d(:) <= 0)
%       d = diff(diff(double(F2), 1, 1), 1, 2);  ok = all(d(:) <= 0)
%       e = find(any(any(d > 0, 1), 2), 1)
%   Submodular: W*|a-b| (total variation) and W*(a-b)^2 for W >= 0, in general W*G(a-b) for any
%   convex G; any T(a,b) = G(a) + H(b); sums of such tables. Not submodular: the Potts model
%   W*(a ~= b) for K > 2 and truncated priors such as W*min(|a-b|, 2). For K = 2 the condition is
%   T(1,1) + T(2,2) <= T(1,2) + T(2,1).
%   The table of P is submodular exactly when P is convex, all its second differences 0 or more,
%       P(d-1) - 2*P(d) + P(d+1) >= 0   for all d in 2..2K-2,   ok = all(diff(double(P), 2) >= 0)
%   (with weights, as for T, only edges whose weight is not 0 are looked at). The data term, in
%   any form, plays no part in this.
%
% Limits
%   - Costs are int32 and the network works in 32-bit integers (the flow in 64-bit). Nothing is
%     rounded or wraps around: a problem beyond the range is refused with one of the "cost(s)
%     too large" messages below, so a returned X is always an exact minimiser. Sufficient
%     conditions for staying inside the range follow; most problems far beyond them still solve.
%   - With one table T, a condition vertex by vertex (without W, every weight is 1): at every
%     vertex v, with a loop counting twice,
%         2 * sum_k |F1(k+1,v+1) - F1(k,v+1)|  +  B(T) * (sum of W(e) over the edge ends at v)
%     must stay below 2^29 = 536870912, where B(T) adds up the steps of T along its border rows
%     and columns and its second differences as the lines below do. Then every arc and every
%     terminal capacity of the network stays below 2^29, and a cut through a label chain (whose
%     arcs have the capacity 2^29) would cost more than the same cut with all of that vertex's
%     levels moved to one side, so the minimum cut never crosses a chain. Images pass it far from
%     the limit: a stereo pair with K = 61, costs 0..80 (rungcut_stereo_costs) and contrast
%     weights up to 100 on a 4-connected grid under total variation (B(T) = 2*(K-1) = 120) reach
%     at most 2*60*80 + 120*4*100 = 57600 at a pixel, whatever the image size. To test a problem
%     (safe is true when the condition holds; value(v+1) is the left side at vertex v):
%         d = diff(double(T), 1, 1);  c = diff(double(T), 1, 2);  s = diff(d, 1, 2);
%         B = max(sum(abs(d(:, 1) + d(:, end))), sum(abs(c(1, :) + c(end, :)))) + sum(abs(s(:)));
%         ends = accumarray(double(reshape(E(1:2, :), [], 1)) + 1, kron(double(W(:)), [1; 1]), ...
%                           [size(F1, 2) 1]);            % W = ones(1, size(E, 2)) without weights
%         value = 2 * sum(abs(diff(double(F1), 1, 1)), 1)' + B * ends;
%         safe = all(value < 2^29)
%     With P or a cell, the condition is that of the T and F1 they stand for, but neither needs
%     forming: for P = c*|d|, B(T) = 2*c*(K-1), and for {D, Y, S} the unary part at vertex v is
%     at most 2 * S(v+1) * sum(abs(diff(double(D)))) (S(v+1) = 1 without S).
%   - With a stack F2, a condition over the whole problem:
%         a = abs(diff(double(F1), 1, 1));                   % label steps of the unary costs
%         b = abs(diff(double(F2(:, [1 end], :)), 1, 1));    % steps along the border columns
%         c = abs(diff(double(F2([1 end], :, :)), 1, 2));    % and border rows of the tables
%         safe = sum(a(:)) + sum(b(:)) + sum(c(:)) < 2^28 && max(abs(double(F2(:)))) < 2^28
%     If a call is refused, divide F1 and F2 (or T, or W) by a common factor (the minimiser of
%     the rounded costs may then differ slightly from that of the original ones).
%   - Sizes: sizes and indices are 32-bit ints, so each of these must stay below 2^31 (2147483648):
%     every extent and the element count of each argument (F2 has K*K*nE elements: a 1024 x 1024
%     image, 4-connected (2095104 edges), with K = 32 has 2145386496 and is just inside; with
%     K = 33 or 8-connected it is beyond); the nV*(K-1) network nodes; and twice the arc pairs
%     (below), since the network counts its arcs, two per pair, in int. Everything else is
%     limited by memory alone. At K = 65536 the label-chain network fits for at most 32768
%     vertices (a 181 x 181 image); larger problems solve only on the level path below, whose
%     networks have at most one node per vertex.
%   - Memory: from K = 3 on, 45 bytes per network node and 24 bytes per arc pair (with K = 2 the
%     same, but 48 and 64 below 65536 vertices with threads, and on one thread below 131072
%     or with a stack F2, where the binary network is solved by the other engine). The network holds K-2 chain
%     pairs per vertex and one pair per non-zero second difference of each table: K-1 per edge
%     for total variation, (K-1)^2 for the quadratic prior, none for G(a) + H(b). Add a few tens
%     of bytes per vertex and edge for the edge index, and the arguments themselves: F2 alone
%     takes 4*K^2 bytes per edge, F1 4*K bytes per vertex; {D, Y} takes 4 bytes per vertex
%     (8 with S) and 8*K bytes for D, {F, IDX} 4 bytes per vertex and 4*K*M for F, P 8*K bytes.
%     Example: a 256 x 256 image, 4-connected (130560 edges), K = 8, total variation: 21 MB of
%     nodes and 31 MB of pairs.
%   - Time grows with the filled pairs: total variation solves far faster than a quadratic prior.
%   - This help file and the compiled module (rungcut_mex.mex, .mexa64, .mexw64, ...) must sit in
%     the same folder; a rungcut_mex.m found earlier on the path than the module (for instance in
%     the current folder) shadows it and calls fail.
%   - One call at a time; nothing is kept between calls. "clear rungcut_mex" unloads the module.
%   - Diagnostics: when the current folder has a subfolder named log, the module writes
%     log/output.txt, log/errors.log and log/out1.txt there; it never creates the folder. Large
%     problems print lines such as "Big allocation 11.44Mb." (information, not an error).
%
% Total variation with convex costs: the level path
%   From K = 3 on, when every table is total variation up to per-label terms, G(a) + H(b) +
%   c*|a-b| with c >= 0 (W*|a-b| and W*T for such T included; c may be a half-integer, as for
%   T = [0 1; 0 0]), and every vertex's costs are convex once the per-label parts G and H of its
%   edges are added to F1 (for instance F1 = (k - obs)^2 with T = |a-b|), the module finds the
%   same X by ceil(log2 K) rounds of binary cuts instead of one cut on K-1 nodes per vertex:
%   8 rounds for K = 256. Other problems take the label-chain network as before.
%   With P, the tables are of this kind when P's only second difference other than 0 is the one
%   at a = b, P(d + K) = c*|d| + m*d + P(K) with c >= 0 (the linear part m*d goes to the
%   per-label terms and keeps convex costs convex). With {D, Y} or {D, Y, S} every vertex's
%   costs are convex when D is: |d| (L1), d^2, a Huber function. Then the call holds no array
%   that grows with K but D and P, and each round does O(1) work per vertex, so 16-bit images
%   (K = 65536) take 16 rounds. At K = 65536 a quadratic D reaches 65535^2, beyond int32: use
%   |d|, a Huber function or a flatter parabola. The label-chain network needs nV*(K-1) nodes
%   and is refused by size there beyond 32768 vertices ("problem too large: ..."), so large
%   problems at such K must pass the test of this path.
%   Measured on 4-connected grids (a 15-core machine; memory: the call's peak, per vertex):
%     problem                                 chain network         level path, 1 | 8 threads
%     512 x 512, K = 256, F1 = (k - obs)^2,   12.3 s, 25.8 KB         0.59 s | 0.28 s, 238 B
%       T = |a-b|, W = 20
%     1024 x 1024, the same                   cannot run (27 GB)      2.57 s | 1.18 s, 227 B
%     512 x 512, K = 32, stack of W*|a-b|     2.6 s                   0.62 s | 0.31 s, 277 B
%     512 x 512, K = 8, the same              0.35 s                  0.17 s | 0.11 s, 258 B
%   The first round is one cut on all vertices, solved in bands on the threads; the gain from
%   threads grows with K. At K = 3 the level path takes 0.75x of the time. From K = 16 on, each
%   round starts from the flow the rounds before it found, so where little flow moves between
%   levels (strong priors, L1 data, 16-bit labels) a round costs little: 16-bit L1 data under a
%   weight of 25 * 257 on the 512 x 512 photograph solves in about 2.4 s.
%   The test for this path stops at the first vertex that fails it (a stereo data term fails at
%   once); one that fails only at its last vertex or table is no slower than the label-chain
%   network alone, which reuses what the test found.
%   Limits on this path: each pairwise capacity (twice c times the weight) stays within
%   1073741823 as before, but terminal weights and sums are 64-bit: every vertex's cost
%   differences, plus the capacities of its edges, may reach 2^62 in total, where the network
%   would refuse them beyond the int32 range.
%   Other problems from K = 3 on, and two labels from 65536 vertices on with threads (131072
%   on one thread, with T and W rather than a stack F2),
%   solve their one network in blocks of about 65536 nodes (at least 2048 vertices): bands of
%   whole vertices (rows of an image), each solved alone, then merged until one is left. The
%   blocks pay on one thread too (0.5x to 0.8x of the time of one solve of the whole network);
%   with threads there are at least two blocks per thread, and building the network runs on
%   the threads as well. Measured on a synthetic stereo pair (truncated matching costs,
%   contrast weights, T = |a-b|) and a binary volume, solve and whole call:
%     problem                     1 thread          2 threads     4 threads     8 threads
%     512 x 512, K = 32           0.86 s, 1.02 s    1.9x, 1.8x    3.5x, 3.4x    6.2x, 5.6x
%     512 x 512, K = 64           4.1 s, 4.4 s      1.7x, 1.7x    2.8x, 2.7x    3.9x, 3.9x
%     160^3, K = 2                0.39 s, 0.56 s    1.9x, 1.6x    3.5x, 2.6x    5.7x, 4.0x
%   Networks below 65536 nodes stay on one thread, in one piece. With threads the memory of the
%   call grows by at most 7 %.
%   Threads: the binary cuts of a round, and the network of other problems, use up to
%   RUNGCUT_THREADS threads (an environment variable read at each call; a positive integer up
%   to 1024; unset or empty: the machine's hardware threads), e.g.
%   setenv('RUNGCUT_THREADS', '4'); each part takes as many as its size pays for. The
%   labelling does not depend on it. Batch workers that already share the cores (parcellfun, parfor)
%   should set it to 1.
%
% Errors
%   Octave reports each message below prefixed with "rungcut_mex: "; MATLAB reports it as is.
%   Every error carries an identifier of its class, for scripts to branch on (err.identifier in
%   try ... catch err):
%     rungcut:argument        an argument error (every message of the two lists below)
%     rungcut:notSubmodular   "negative capacity at edge ...", "p is not convex: ..."
%     rungcut:range           "cost too large at ...", "costs too large: ..."
%     rungcut:tooLarge        "problem too large: ...", "array extent or index exceeds ...",
%                             "array has more elements than ..."
%     rungcut:outOfMemory     "Not enough memory!", "std::bad_alloc", "out of memory: ..."
%     rungcut:interrupted     "interrupted": Ctrl-C (see Interrupting a call)
%     rungcut:failure         any other failure
%   For example:
%       try
%         x = rungcut_mex(E, F1, T, W);
%       catch err
%         if (strcmp(err.identifier, 'rungcut:notSubmodular')), ... end
%       end
%   Argument errors report the first failing check, in this order. The messages call F1 "q"
%   (also "f1"), F2 and T "g" (also "f2"), P "p", W "w", and the parts of a cell D, F, "y",
%   "idx" and "s". The first group is framed: the first line is
%   "maxflow::mex::maxflow(E,q,g)::input error:", the second the text below followed by ".",
%   then the usage lines
%   "Input: int32 E[2:n_edges], int32 f1[K:n_verticies], int32 f2[K:K:n_edges]." and
%   "Output: int32 x[n_verticies] is a lower cut.".
%     "3 input arguments expected"   also for 1, 2, 5 or more arguments: call as
%                                    rungcut_mex(E, F1, T, W), rungcut_mex(E, F1, T) or
%                                    rungcut_mex(E, F1, F2), with P in place of T and a cell
%                                    in place of F1 as needed
%     "E must be int32"              E = int32(E)
%     "E must be 2d"                 E must be a 2 x nE matrix
%     "q must be int32"              F1 = int32(round(F1)) (a cell is checked below instead)
%     "q must be 2d"                 F1 must be a K x nV matrix
%     "g must be int32"              T = int32(round(T)), F2 = int32(round(F2)),
%                                    P = int32(round(P))
%     "g must be 3d"                 the third argument has 4 or more dimensions: it must be a
%                                    K x K table T, a vector P or a K x K x nE stack F2
%     "w cannot be given with a 3d g: w scales one K x K table g"
%                                    weights go with one table T. With a stack F2, leave W
%                                    out (scale the tables themselves) or pass the common table
%     "w must be int32"              W = int32(round(W))
%     "w must be a vector"           W holds one weight per edge, as a row or a column: W(:)'
%   The next ones come as they stand:
%     "f1 as a cell must be {D, y}, {D, y, s} or {F, idx}; it has %i elements"
%     "D must be int32", "y must be int32", "s must be int32"
%                                    ({D, Y, S}) convert the part named, e.g. {D, int32(I)} for
%                                    an image I
%     "D must be a vector of 2K - 1 costs; it is %i x %i"
%                                    D is a row or a column; in a cell of three, " (a K x M
%                                    table F goes in {F, idx}, without s)" follows
%     "D must be a vector of 2K - 1 costs, an odd number; it has %i elements"
%                                    D(d + K) for d = -(K-1)..K-1; an empty D has 0
%     "s has %i elements but y has %i: one weight per vertex"
%     "y(%i) = %i is outside the labels 0..K-1 = 0..%i (K = %i from the %i elements of D)"
%                                    observations are labels; D must cover them (K from D)
%     "s(%i) = %i is negative: the weights must be 0 or more"
%     "F must be int32", "idx must be int32"
%                                    ({F, IDX}) the same for these parts
%     "F must be a K x M matrix: K labels, M columns"
%                                    F has 3 or more dimensions
%     "idx(%i) = %i is outside the columns 0..M-1 = 0..%i of F (%i x %i)"
%                                    IDX is 0-based (use IDX - 1 if it counts from 1)
%     "Negative vertex index in E"   vertex ids are 0..nV-1
%     "f2 has wrong number of edges" (F2) size(F2, 3) must equal size(E, 2)
%     "f2(:,:,i) must be K x K"      (F2) every table of F2 needs as many rows and columns as F1
%                                    has rows; with a cell, "f2(:,:,i) must be K x K with K = %i
%                                    labels of D; f2 is %i x %i x %i" (or "rows of F")
%     "T must be K x K with K = %i rows of f1; T is %i x %i"
%                                    (T) the same for T; " (is f1 transposed?)" follows when T
%                                    has as many rows and columns as F1 has columns: F1 must be
%                                    K x nV, one column per vertex. With a cell, the message
%                                    says "labels of D" or "rows of F" instead of "rows of f1"
%     "p has %i elements but must have 2K - 1 = %i for the K = %i rows of f1"
%                                    (P) the same for P, 2K-1 values for the K labels of the data
%                                    term ("labels of D", "rows of F" with a cell); an empty
%                                    third argument is always read as T
%     "w has %i weights but E has %i edges (columns)"
%                                    numel(W) must equal size(E, 2), the number of edges;
%                                    " (is E transposed? E must be 2 x nE)" follows when E has 2
%                                    columns and as many rows as W has weights
%     "Negative weight in w at edge %i"
%                                    W(%i+1) is below 0 (%i is 0-based). Weights are 0 or more:
%                                    a negative multiple of a submodular table is not submodular
%     "Maximal vertex index in E exeeds size of f1"
%                                    an id is nV or more: ids are 0-based (use E - 1 if they
%                                    count from 1), or F1 lacks columns. F1 with no columns at
%                                    all always gets this message, even with no edges.
%     "E must have 2 rows: the first and the second vertex of each edge"
%     "f1 must have at least one row: one cost per label"
%     "cost too large at vertex %i: its weight s(%i) = %i times a cost of D leaves the int32 range"
%                                    (identifier rungcut:range) in {D, Y, S} every product
%                                    S(v+1) * D(d + K) that the vertex uses must fit int32
%     "array extent or index exceeds the 32-bit int range of this module"
%                                    an extent of an argument is 2^31 or more (Octave's sizes are
%                                    64-bit); see Limits
%     "array has more elements than the 32-bit int range of this module allows"
%                                    an argument, usually F2 with K*K*nE elements, has 2^31 or
%                                    more; use fewer labels or split the problem (see Limits)
%     "out of memory: the call could not be started"
%                                    memory ran out before the call could begin; free memory
%     "RUNGCUT_THREADS must be a positive integer of at most 1024; it is "..."
%                                    the environment variable (see Threads above) holds something
%                                    else; unsetenv('RUNGCUT_THREADS') for the machine's threads
%   An E with more than two rows is accepted (its rows after the second are checked as ids, not
%   used), but as it is most often a transposed E (nE x 2) it draws the warning
%     "E has %i rows: only rows 1 and 2 are used (E must be 2 x nE)"
%   with the identifier rungcut:extraRows; warning('off', 'rungcut:extraRows') turns it off.
%   A failure while solving prints a line "exception " followed by the reason in the command
%   window, and the error is "\nterminated." (a line break, then "terminated."); try/catch sees
%   only the error, the reason is in the window. The reasons:
%     "negative capacity at edge %i=(%i,%i)"
%         the table of edge %i (0-based: F2(:,:,%i+1)) is not submodular; with T, T is not,
%         and %i is the first edge whose weight is not 0. The two other numbers
%         are network nodes n = s*(K-1) + i - 1 of vertex s at level i; i = mod(n1, K-1) + 1 and
%         j = mod(n2, K-1) + 1 give the offending second difference
%         T(i+1,j+1) + T(i,j) - T(i,j+1) - T(i+1,j) > 0 of that table T.
%     "p is not convex: its second difference p(d-1) - 2 p(d) + p(d+1) at offset d = %i is %i < 0, ..."
%         P is not convex at d = a - b (P(d + K) is its cost), so its table is not submodular;
%         the message ends naming the first edge whose weight is above 0. P is checked before
%         anything is built; with every weight 0 any P solves.
%     "cost too large at edge %i: a second difference of its costs exceeds 1073741823, the network's arc range"
%     "cost too large at vertex %i: its accumulated terminal capacity exceeds the 32-bit range"
%     "costs too large: the minimum cut crosses the label chain of vertex %i; cost differences must stay well below 536870912"
%         scale F1 and F2 (or T, or W) down by a common factor; see Limits. With W, the edge
%         named is the first whose weight times a second difference of T is out of range; the
%         products are checked before they are formed, so no weight is too large to be refused
%     "problem too large: nV*(K-1) = <n> network nodes exceed the int range 2147483647"
%     "problem too large: the network's <n> arc pairs need twice as many arcs, beyond the int range 2147483647"
%         the network's nodes, or its arcs (two per arc pair), would be 2^31 or more; use fewer
%         labels or split the problem (see Limits). At K = 65536 this is every problem of more
%         than 32768 vertices that does not take the level path (see there)
%     "Not enough memory!", "std::bad_alloc"
%         the network does not fit in memory; see Limits
%
% Interrupting a call
%   Ctrl-C stops a running call within about a second: the call releases everything it holds and
%   ends with the error "interrupted" (identifier rungcut:interrupted), and assigns no output.
%   Like every error, it is caught by a surrounding try/catch, which thus consumes the interrupt
%   and lets the script go on; without one the script stops as it would at any error. The next
%   call works as usual. The module polls the interrupt flag of GNU Octave and, where it finds
%   it, MATLAB's (untested); on Windows, Ctrl-C waits for the end of the call.
%
% Example: three vertices in a chain, three labels, total variation on both edges
%   E  = int32([0 1; 1 2]);                    % edges 0-1 and 1-2
%   f1 = int32([0 9 9; 5 5 5; 9 9 0]);         % column v+1: costs of labels 0, 1, 2 at vertex v
%   T  = rungcut_convex_f2(3, 'tv');           % T(a+1, b+1) = |a - b|
%   [x, en] = rungcut_mex(E, f1, T)            % gives x = [0; 1; 2], en = 7
%   [x, en] = rungcut_mex(E, f1, T, int32([5 0]))   % edge 0-1 five times as strong, edge 1-2 off:
%                                                   % x = [0; 0; 2], en = 9
%   P  = rungcut_convex_f2(3, 'tv', 'offset');  % the same prior by offset: P = [2 1 0 1 2]
%   [x, en] = rungcut_mex(E, f1, P, int32([5 0]))   % x = [0; 0; 2], en = 9 again
%
% Example: denoise a gray image I (values 0..255) with 16 levels
%   K  = 16;  y = int32(round(double(I) * (K - 1) / 255));   % observed level of every pixel
%   D  = 4 * int32(-(K-1):(K-1)) .^ 2;       % D(d + K): cost of a level d above the observation
%   P  = rungcut_convex_f2(K, 'tv', 'offset');                % P(d + K) = |d|
%   E  = rungcut_grid_edges(size(I), 4);
%   w  = 20 * ones(1, size(E, 2), 'int32');  % or weights that follow the contrast of I
%   J  = uint8(17 * reshape(rungcut_mex(E, {D, y}, P, w), size(I)));
%
%   The same with a dense F1, gathered from the costs C(k+1, o+1) of level k at observation o,
%   and with the full form, one table per edge (the same X; on a 4-connected grid F2 takes
%   about 2K = 32 times the memory of F1):
%   C  = 4 * int32((0:K-1)' - (0:K-1)) .^ 2;  f1 = C(:, double(y(:)) + 1);
%   f2 = rungcut_convex_f2(K, 'tv', w);  x = rungcut_mex(E, f1, f2);
%
% Example: a 16-bit image I (K = 65536 levels), L1 data costs and total variation: no array of K
% values per pixel, 16 rounds of the level path
%   K  = 65536;  D = int32(abs(-(K-1):(K-1)));  P = 20 * rungcut_convex_f2(K, 'tv', 'offset');
%   [x, en] = rungcut_mex(rungcut_grid_edges(size(I), 4), {D, int32(I)}, P);
%   J  = uint16(reshape(x, size(I)));
%
%   Runnable examples that write pictures: rungcut_denoise_example, rungcut_stereo_example; and
%   rungcut_frames_example, which denoises the frames of a video on several cores at once (in
%   the folder examples/ of the sources; on the path once the Octave package is loaded).
%
%   See also RUNGCUT_GRID_EDGES, RUNGCUT_CONVEX_F2, RUNGCUT_CONTRAST_WEIGHTS, RUNGCUT_STEREO_COSTS,
%   RUNGCUT_ENERGY, RUNGCUT_DENOISE_EXAMPLE, RUNGCUT_STEREO_EXAMPLE, RUNGCUT_FRAMES_EXAMPLE.

%!test
%! % The first example of the help text, in every form.
%! E  = int32([0 1; 1 2]);
%! f1 = int32([0 9 9; 5 5 5; 9 9 0]);
%! T  = rungcut_convex_f2(3, 'tv');
%! [x, en] = rungcut_mex(E, f1, T);
%! assert(x, int32([0; 1; 2]));
%! assert(class(en), 'double');
%! assert(en, 7);
%! [x, en] = rungcut_mex(E, f1, T, int32([5 0]));
%! assert({x, en}, {int32([0; 0; 2]), 9});
%! assert(rungcut_energy(E, f1, T, int32([5 0]), x), 9);
%! f2 = rungcut_convex_f2(3, 'tv', [1 1]);
%! x  = rungcut_mex(E, f1, f2);
%! assert(x, int32([0; 1; 2]));
%! assert(rungcut_energy(E, f1, f2, x), 7);
%! [x, en] = rungcut_mex(E, f1, f2);
%! assert(en, 7);
%! [x, en] = rungcut_mex(E, f1, T, int32([1; 1]));
%! assert({x, en}, {int32([0; 1; 2]), 7});

%!test
%! % The first example of the help text by offset.
%! E  = int32([0 1; 1 2]);
%! f1 = int32([0 9 9; 5 5 5; 9 9 0]);
%! P  = rungcut_convex_f2(3, 'tv', 'offset');
%! assert(P, int32([2 1 0 1 2]));
%! [x, en] = rungcut_mex(E, f1, P, int32([5 0]));
%! assert({x, en}, {int32([0; 0; 2]), 9});
%! [x, en] = rungcut_mex(E, {f1, int32([0 1 2])}, P);
%! assert({x, en}, {int32([0; 1; 2]), 7});

%!function [E, f1, f2] = random_problem(K, nV, nE, bad)
%!  % Submodular tables: cumulative sums of non-positive second differences plus row and column
%!  % terms; with bad set, one second difference of one table is made positive.
%!  E = int32(randi([0 nV - 1], 2, nE));
%!  f1 = int32(randi([-3 3], K, nV));
%!  f2 = zeros(K, K, nE);
%!  for e = 1:nE
%!    c = -randi([0 2], K, K) .* (rand(K, K) < 0.6);
%!    c(1, :) = 0; c(:, 1) = 0;
%!    if (bad && e == nE)
%!      c(randi([2 K]), randi([2 K])) = 1;
%!    end
%!    f2(:, :, e) = cumsum(cumsum(c, 1), 2) + randi([-2 2], K, 1) + randi([-2 2], 1, K);
%!  end
%!  f2 = int32(f2);
%!endfunction

%!function [lo, hi, emin] = brute(E, f1, f2)
%!  % Smallest and largest minimiser by trying every labelling (one per row of X).
%!  [K, nV] = size(f1);
%!  X = dec2base(0:K ^ nV - 1, K, nV) - '0';
%!  en = zeros(size(X, 1), 1);
%!  f1 = double(f1); f2 = double(f2); E = double(E) + 1;
%!  for v = 1:nV
%!    en = en + f1(X(:, v) + 1 + K * (v - 1));
%!  end
%!  for e = 1:size(E, 2)
%!    en = en + f2(X(:, E(1, e)) + 1 + K * X(:, E(2, e)) + K * K * (e - 1));
%!  end
%!  emin = min(en);
%!  lo = int32(min(X(en == emin, :), [], 1)');
%!  hi = int32(max(X(en == emin, :), [], 1)');
%!endfunction

%!test
%! % Random small problems with many ties against brute force: an exact minimiser, the smallest
%! % one at every vertex, and the reversed-label call gives the largest one.
%! rand('seed', 11);
%! for trial = 1:60
%!   K = randi([2 4]); nV = randi([1 floor(log(800) / log(K))]); nE = randi([2 8]);
%!   [E, f1, f2] = random_problem(K, nV, nE, false);
%!   [lo, hi, emin] = brute(E, f1, f2);
%!   x = rungcut_mex(E, f1, f2);
%!   assert(class(x), 'int32');
%!   assert(size(x), [nV 1]);
%!   assert(rungcut_energy(E, f1, f2, x), emin);
%!   assert(x, lo);
%!   assert((K - 1) - rungcut_mex(E, f1(end:-1:1, :), f2(end:-1:1, end:-1:1, :)), hi);
%! end

%!function [safe, value] = range_condition(E, F1, T, W)
%!  % The per-vertex condition of the help text, line by line.
%!  d = diff(double(T), 1, 1);  c = diff(double(T), 1, 2);  s = diff(d, 1, 2);
%!  B = max(sum(abs(d(:, 1) + d(:, end))), sum(abs(c(1, :) + c(end, :)))) + sum(abs(s(:)));
%!  ends = accumarray(double(reshape(E(1:2, :), [], 1)) + 1, kron(double(W(:)), [1; 1]), ...
%!                    [size(F1, 2) 1]);
%!  value = 2 * sum(abs(diff(double(F1), 1, 1)), 1)' + B * ends;
%!  safe = all(value < 2^29);
%!endfunction

%!test
%! % The per-vertex condition is sufficient: random small grids (with a loop and a repeated edge
%! % now and then) whose unary costs and weights are scaled until the largest left side is just
%! % below 2^29 solve, with the energy of their labelling and the brute-force minimum. The tables
%! % are convex functions of a - b plus terms of each label alone, the share of the unary costs
%! % in the condition varies from trial to trial.
%! rand('seed', 23);
%! for trial = 1:40
%!   shapes = {[2 2], [2 3], [3 2], [1 5], [1 4]};
%!   sz = shapes{randi(numel(shapes))};
%!   K = randi([2 4 - (prod(sz) > 4)]);
%!   E = rungcut_grid_edges(sz, 4 + 4 * (rand() < 0.5));
%!   if (rand() < 0.5)
%!     v = int32(randi(prod(sz)) - 1);
%!     E = [E, [v; v], E(:, 1)];
%!   end
%!   nV = prod(sz); nE = columns(E);
%!   g = cumsum(cumsum(randi([0 2], 1, 2 * K - 1))) + randi([-3 3]) * (-(K - 1):(K - 1));
%!   T = rungcut_convex_f2(K, g - min(g)) + int32(randi([-4 4], K, 1) + randi([-4 4], 1, K));
%!   w = randi([0 4], 1, nE) .* (rand(1, nE) < 0.8);
%!   f1 = randi([-40 40], K, nV);
%!   % Scale the unary and the pairwise part of the left sides to a random ratio, then both so
%!   % that the largest left side reaches 2^29.
%!   [~, u] = range_condition(E, f1, T, zeros(1, nE));
%!   [~, p] = range_condition(E, zeros(K, nV), T, w);
%!   share = rand();
%!   a = share / max(1, max(u)); b = (1 - share) / max(1, max(p));
%!   top = 2 ^ 29 / max(a * u + b * p);
%!   f1 = f1 * a * top;
%!   w = w * b * top;
%!   % Then down, step by step, until the condition holds for the rounded costs.
%!   for shrink = 1 - 2 .^ -(30:-1:1)
%!     [safe, value] = range_condition(E, int32(f1 * shrink), T, int32(floor(w * shrink)));
%!     if (safe)
%!       break;
%!     end
%!   end
%!   f1 = int32(f1 * shrink); w = int32(floor(w * shrink));
%!   assert(safe && max(value) > 2 ^ 29 * 0.999, 'trial %d: %g', trial, max(value));
%!   [x, en] = rungcut_mex(E, f1, T, w);
%!   assert(en, rungcut_energy(E, f1, T, w, x));
%!   [lo, ~, emin] = brute(E, f1, double(T) .* reshape(double(w), 1, 1, []));
%!   assert(en, emin);
%!   assert(x, lo);
%! end

%!test
%! % Grid helpers with both worked priors solve exactly too (3 x 2 grid, 8-connected, 3 labels).
%! rand('seed', 5);
%! for prior = {'tv', 'quadratic'}
%!   [E, len] = rungcut_grid_edges([3 2], 8);
%!   f2 = rungcut_convex_f2(3, prior{1}, round(3 * rand(1, size(E, 2)) ./ len));
%!   f1 = int32(randi([0 6], 3, 6));
%!   [lo, ~, emin] = brute(E, f1, f2);
%!   x = rungcut_mex(E, f1, f2);
%!   assert(x, lo);
%!   assert(rungcut_energy(E, f1, f2, x), emin);
%! end

%!test
%! % The submodularity test of the help text agrees with the module, and the numbers in the
%! % module's message lead back to the offending edge and second difference.
%! rand('seed', 12);
%! for trial = 1:30
%!   K = randi([2 5]); nV = 4; nE = randi([2 5]);
%!   [E, f1, f2] = random_problem(K, nV, nE, rand() < 0.5);
%!   d = diff(diff(double(f2), 1, 1), 1, 2);  ok = all(d(:) <= 0);
%!   out = evalc('msg = ''''; try, rungcut_mex(E, f1, f2); catch err, msg = err.message; end');
%!   if (ok)
%!     assert(msg, '');
%!   else
%!     assert(msg, sprintf('rungcut_mex: \nterminated.'));
%!     nums = sscanf(out, 'exception negative capacity at edge %d=(%d,%d)');
%!     e = find(any(any(d > 0, 1), 2), 1);
%!     assert(nums(1) + 1, e);
%!     i = mod(nums(2), K - 1) + 1; j = mod(nums(3), K - 1) + 1;
%!     T = double(f2(:, :, e));
%!     assert(T(i + 1, j + 1) + T(i, j) - T(i, j + 1) - T(i + 1, j) > 0);
%!     assert(floor(nums(2) / (K - 1)), double(E(1, e)));
%!     assert(floor(nums(3) / (K - 1)), double(E(2, e)));
%!   end
%! end

%!test
%! % No edges, one label, an empty graph's result shape.
%! x = rungcut_mex(zeros(2, 0, 'int32'), int32([3 0 4; 1 5 4; 1 1 4]), zeros(3, 3, 0, 'int32'));
%! assert(x, int32([1; 0; 0]));
%! assert(rungcut_mex(int32([0 1; 1 2]), int32([4 5 6]), zeros(1, 1, 2, 'int32')), zeros(3, 1, 'int32'));

%!test
%! % One edge: its K x K x 1 stack is a K x K table, which just works, with a weight or without.
%! E = int32([0; 1]); f1 = int32([0 2; 3 0]); T = int32([0 4; 4 0]);
%! assert(ndims(cat(3, T)), 2);
%! [x, en] = rungcut_mex(E, f1, T);
%! assert({x, en}, {int32([0; 0]), 2});
%! x = rungcut_mex([E, E], f1, cat(3, T, zeros(2, 'int32')));
%! assert(x, int32([0; 0]));
%! [x, en] = rungcut_mex(E, f1, T, int32(0));
%! assert({x, en}, {int32([0; 1]), 0});
%! assert(rungcut_mex(E, f1, rungcut_convex_f2(2, 'tv', 3)), int32([0; 0]));

%!function [E, f1, T, w] = random_compact(K, nV, nE, big)
%!  % A submodular table, weights with zeros among them, loops and repeated edges; with big set the
%!  % costs come near the int32 range while every product of a weight and a table entry still fits.
%!  E = int32(randi([0 nV - 1], 2, nE));
%!  if (nE >= 3)
%!    E(2, 1) = E(1, 1);          % a loop
%!    E(:, 3) = E(:, 2);          % a repeated edge
%!    E(:, end) = E([2 1], 2);    % and the same pair reversed
%!  end
%!  c = -randi([0 2], K, K) .* (rand(K, K) < 0.6);
%!  c(1, :) = 0; c(:, 1) = 0;
%!  T = cumsum(cumsum(c, 1), 2) + randi([-2 2], K, 1) + randi([-2 2], 1, K);
%!  w = randi([0 3], 1, nE) .* (rand(1, nE) < 0.7);
%!  f1 = randi([-6 6], K, nV);
%!  if (big)
%!    T = T * 2 ^ randi([8 14]);
%!    w = w * floor(2 ^ 24 / max(1, max(abs(T(:)))));
%!    f1 = f1 * 2 ^ 21;
%!  end
%!  f1 = int32(f1); T = int32(T); w = int32(w);
%!endfunction

%!function en = exact_energy(E, f1, T, w, x)
%!  % The energy in 64-bit integers (exact here: every term fits int32, the sums int64).
%!  [K, nV] = size(f1);
%!  x = double(x(:));
%!  en = sum(int64(f1((0:nV - 1)' * K + x + 1)));
%!  if (columns(E) > 0)
%!    t = T(x(double(E(1, :)) + 1) + 1 + K * x(double(E(2, :)) + 1));
%!    en = en + sum(int64(w(:)) .* int64(t(:)));
%!  end
%!endfunction

%!test
%! % The compact forms against the full stack of the same tables, on random problems whose products
%! % fit int32: identical labellings and energies, the energy equal to the exact one, and against
%! % brute force where that is small enough.
%! rand('seed', 21);
%! for trial = 1:150
%!   K = randi([1 4]); nV = randi([1 6]); nE = randi([0 9]); big = mod(trial, 3) == 0;
%!   [E, f1, T, w] = random_compact(K, nV, nE, big);
%!   f2 = reshape(bsxfun(@times, T, reshape(w, 1, 1, [])), K, K, nE);
%!   [x, en] = rungcut_mex(E, f1, T, w);
%!   [y, eny] = rungcut_mex(E, f1, f2);
%!   assert(isequal(x, y), 'trial %d', trial);
%!   assert(en, eny);
%!   assert(en, double(exact_energy(E, f1, T, w, x)));
%!   if (K > 1 && K ^ nV <= 800)
%!     [lo, ~, emin] = brute(E, f1, f2);
%!     assert(x, lo);
%!     assert(en, emin);
%!   end
%!   % Without weights: every edge has the table T.
%!   [x, en] = rungcut_mex(E, f1, T);
%!   [y, eny] = rungcut_mex(E, f1, repmat(T, [1 1 nE]));
%!   assert({x, en}, {y, eny});
%!   assert(en, double(exact_energy(E, f1, T, ones(1, nE, 'int32'), x)));
%!   % Weights as a column, and the largest minimiser with the labels reversed.
%!   assert(rungcut_mex(E, f1, T, w'), rungcut_mex(E, f1, T, w));
%!   assert((K - 1) - rungcut_mex(E, f1(end:-1:1, :), T(end:-1:1, end:-1:1), w), ...
%!          (K - 1) - rungcut_mex(E, f1(end:-1:1, :), f2(end:-1:1, end:-1:1, :)));
%! end

%!function text = outcome(args)
%!  % What a call shows: the labelling and the energy, or the printed reason and the error.
%!  text = evalc('try, [x, en] = rungcut_mex(args{:}); disp(x''); printf(''%.17g\n'', en); catch err, disp(err.message); end');
%!endfunction

%!test
%! % Near the limits both forms agree too: the same labelling and energy, or the same refusal with
%! % the same printed reason (weights and tables whose products reach up to the int32 range).
%! rand('seed', 22);
%! refused = 0;
%! for trial = 1:120
%!   K = randi([2 4]); nV = randi([1 5]); nE = randi([1 7]);
%!   [E, f1, T, w] = random_compact(K, nV, nE, false);
%!   m = double(intmax('int32'));
%!   T = double(T) * 2 ^ randi([8, floor(log2(m / max(1, max(abs(double(T(:)))))))]);
%!   w = int32(floor(double(w) / 3 .* rand(1, nE) .^ randi([0 4]) * floor(m / max(1, max(abs(T(:)))))));
%!   T = int32(T);
%!   f1 = int32(double(f1) * 2 ^ randi([12 26]));
%!   f2 = reshape(bsxfun(@times, T, reshape(w, 1, 1, [])), K, K, nE);
%!   assert(all(abs(double(w(:))) * max(abs(double(T(:)))) <= double(intmax('int32'))));
%!   a = outcome({E, f1, T, w});
%!   b = outcome({E, f1, f2});
%!   assert(a, b);
%!   refused = refused + ~isempty(strfind(a, 'terminated'));
%! end
%! assert(refused > 10 && refused < 110, 'only %d of 120 refused', refused);

%!function [P, T] = random_offset_prior(K)
%!  % A convex prior by offset (sums of hinges plus a linear part) and the K x K table it stands for.
%!  g = cumsum(cumsum(randi([0 3], 1, 2 * K - 1) .* (rand(1, 2 * K - 1) < 0.5))) ...
%!      + randi([-2 2]) * (-(K - 1):(K - 1));
%!  P = int32(g - min(g) + randi([-3 3]));
%!  T = P((0:K - 1)' - (0:K - 1) + K);
%!endfunction

%!test
%! % The data term by offset ({D, Y}, {D, Y, S}) and by columns ({F, IDX}) and the prior by offset
%! % P give the labelling and energy of the dense F1 and T they stand for, with weights, without
%! % and against a stack; against brute force where that is small; image-shaped Y and IDX; and
%! % the reversed-label calls of the help text give the largest minimiser of both.
%! rand('seed', 24);
%! for trial = 1:120
%!   K = randi([1 5]); nV = randi([1 6]); nE = randi([0 9]);
%!   [E, ~, ~, w] = random_compact(K, nV, nE, false);
%!   [P, T] = random_offset_prior(K);
%!   shape = [1 nV];
%!   if (mod(nV, 2) == 0)
%!     shape = [2 nV / 2];
%!   end
%!   D = int32(randi([-9 9], 2 * K - 1, 1));
%!   y = int32(reshape(randi([0 K - 1], 1, nV), shape));
%!   S = int32(reshape(randi([0 3], 1, nV), shape));
%!   data = {{D, y}, D(((0:K - 1)' - double(y(:))') + K)
%!           {D', y, S}, double(S(:)') .* double(D(((0:K - 1)' - double(y(:))') + K))};
%!   if (K >= 2)
%!     F = int32(randi([-9 9], K, randi([2 4])));
%!     idx = int32(reshape(randi([0 columns(F) - 1], 1, nV), shape));
%!     data(end + 1, :) = {{F, idx}, F(:, double(idx(:)) + 1)};
%!   end
%!   for k = 1:rows(data)
%!     cells = data{k, 1}; f1 = int32(data{k, 2});
%!     [x, en] = rungcut_mex(E, cells, P, w);
%!     [y1, en1] = rungcut_mex(E, f1, T, w);
%!     assert({x, en}, {y1, en1});
%!     [x, en] = rungcut_mex(E, cells, T, w);
%!     assert({x, en}, {y1, en1});
%!     [x, en] = rungcut_mex(E, f1, P', w');
%!     assert({x, en}, {y1, en1});
%!     f2 = reshape(bsxfun(@times, T, reshape(w, 1, 1, [])), K, K, nE);
%!     [x, en] = rungcut_mex(E, cells, f2);
%!     assert({x, en}, {y1, en1});
%!     [x, en] = rungcut_mex(E, cells, P);
%!     [y1, en1] = rungcut_mex(E, f1, T);
%!     assert({x, en}, {y1, en1});
%!     assert(en, rungcut_energy(E, cells, P, x));
%!     if (K > 1 && K ^ nV <= 800)
%!       [lo, hi, emin] = brute(E, f1, f2);
%!       x = rungcut_mex(E, cells, P, w);
%!       assert(x, lo);
%!       if (k <= 2)
%!         rev = {D(end:-1:1), (K - 1) - y, S};
%!         rev = rev(1:numel(cells));
%!       else
%!         rev = {F(end:-1:1, :), idx};
%!       end
%!       assert((K - 1) - rungcut_mex(E, rev, P(end:-1:1), w), hi);
%!     end
%!   end
%! end

%!test
%! % 16-bit levels, K = 65536, on more vertices than the label-chain network can hold at that K
%! % (200 x 200 > 32768): L1 data costs by offset and total variation by offset take the level
%! % path. An observation image of five levels o(1) < ... < o(5) has a minimiser with those levels
%! % only, found independently by the dense problem on the five labels with the costs
%! % S * |o(j) - Y| and the table lambda * |o(a) - o(b)| (its levels are those of the large one,
%! % scaled), so both give the same labels and energy.
%! K = 65536; sz = [200 200];
%! rand('seed', 42);
%! E = rungcut_grid_edges(sz, 4);
%! D = int32(abs(-(K - 1):(K - 1)));
%! for trial = 1:3
%!   o = sort(randperm(K, 5) - 1);
%!   [r, c] = ndgrid(1:sz(1), 1:sz(2));
%!   region = 1 + (r > randi(sz(1))) + 2 * (c > randi(sz(2)));
%!   noise = rand(sz) < 0.2;
%!   region(noise) = randi(5, nnz(noise), 1);
%!   I = o(region);
%!   S = int32(randi([0 3], sz));
%!   lambda = randi([1 3]);
%!   w = int32(randi([0 2], 1, columns(E)));
%!   P = lambda * rungcut_convex_f2(K, 'tv', 'offset');
%!   T = int32(lambda * abs(o(:) - o(:)'));
%!   [x, en] = rungcut_mex(E, {D, int32(I)}, P, w);
%!   [xr, enr] = rungcut_mex(E, int32(abs(o(:) - I(:)')), T, w);
%!   assert(x, int32(o(xr + 1)'));
%!   assert(en, enr);
%!   [x, en] = rungcut_mex(E, {D, int32(I), S}, P);
%!   [xr, enr] = rungcut_mex(E, int32(double(S(:)') .* abs(o(:) - I(:)')), T);
%!   assert(x, int32(o(xr + 1)'));
%!   assert(en, enr);
%!   assert(en, rungcut_energy(E, {D, int32(I), S}, P, x));
%! end
%! % A data term that is not convex (truncated) needs the label-chain network, refused by size.
%! out = evalc('msg = ''''; id = ''''; try, rungcut_mex(E, {min(D, 1000), int32(I)}, P); catch err, msg = err.message; id = err.identifier; end');
%! assert(msg, sprintf('rungcut_mex: \nterminated.'));
%! assert(id, 'rungcut:tooLarge');
%! want = 'exception problem too large: nV*(K-1) = 2621400000 network nodes';
%! assert(strncmp(out, want, numel(want)), out);

%!test
%! % A prior by offset that is not convex is refused at the first edge whose weight is not 0, before
%! % anything is built; with every weight 0 it solves as if there were no edges.
%! E = int32([0 1 2; 1 2 0]); D = int32([4 1 0 2 5]); y = int32([2 0 1]);
%! P = int32([0 0 1 0 0]);
%! [x, en] = rungcut_mex(E, {D, y}, P, zeros(1, 3, 'int32'));
%! assert({x, en}, {int32([2; 0; 1]), 0});
%! for w = {int32([0 2 1]), int32([5 0 0]), ones(1, 3, 'int32')}
%!   out = evalc('msg = ''''; id = ''''; try, rungcut_mex(E, {D, y}, P, w{1}); catch err, msg = err.message; id = err.identifier; end');
%!   assert(msg, sprintf('rungcut_mex: \nterminated.'));
%!   assert(id, 'rungcut:notSubmodular');
%!   assert(strncmp(out, 'exception p is not convex', 25), out);
%!   assert(~isempty(strfind(out, sprintf('edge %d', find(w{1}, 1) - 1))), out);
%! end
%! out = evalc('id = ''''; try, rungcut_mex(E, int32(ones(3)), P); catch err, id = err.identifier; end');
%! assert(id, 'rungcut:notSubmodular');

%!test
%! % Bad cells and priors by offset are argument errors naming the part at fault; a weight times a
%! % cost of D beyond the int32 range is a range error naming the vertex.
%! E = int32([0; 1]); D = int32([1 0 1]); y = int32([0 1]); F = int32([0 1; 1 0]);
%! P = int32([1 0 1]);
%! bad = {
%!   {E, {D}, P}, 'f1'
%!   {E, {D, y, y, y}, P}, 'f1'
%!   {E, {double(D), y}, P}, 'D'
%!   {E, {D, double(y)}, P}, 'y'
%!   {E, {D, y, [1 1]}, P}, 's'
%!   {E, {int32([1 0 0 1]), y}, P}, 'D'
%!   {E, {int32([]), y}, P}, 'D'
%!   {E, {D, int32([0 2])}, P}, 'y'
%!   {E, {D, int32([-1 0])}, P}, 'y'
%!   {E, {D, y, int32([1 -1])}, P}, 's'
%!   {E, {D, y, int32([1 1 1])}, P}, 's'
%!   {E, {double(F), y}, P}, 'F'
%!   {E, {F, double(y)}, P}, 'idx'
%!   {E, {F, int32([0 2])}, P}, 'idx'
%!   {E, {F, int32([-1 0])}, P}, 'idx'
%!   {E, {zeros(2, 2, 2, 'int32'), y}, P}, 'F'
%!   {E, {D, y}, int32([2 1 0 1 2])}, 'p'
%!   {E, {F, y}, int32([2 1 0 1 2])}, 'p'
%!   {E, int32([0 0; 1 1]), int32([2 1 0 1 2]), int32(1)}, 'p'
%!   {E, {D, y}, zeros(3, 'int32')}, 'T'
%!   {E, {D, y}, zeros(3, 3, 1, 'int32'), int32(2)}, 'T'
%!   {[E E], {D, y}, zeros(3, 3, 2, 'int32')}, 'f2'
%! };
%! for k = 1:rows(bad)
%!   msg = ''; id = '';
%!   try
%!     rungcut_mex(bad{k, 1}{:});
%!   catch err
%!     msg = err.message; id = err.identifier;
%!   end
%!   assert(strcmp(id, 'rungcut:argument'), 'case %d: %s', k, msg);
%!   assert(~isempty(regexp(msg, ['\<' regexptranslate('escape', bad{k, 2}) '\>'], 'once')), ...
%!          'case %d: %s', k, msg);
%! end
%! msg = ''; id = '';
%! try
%!   rungcut_mex(E, {int32([3 0 2^12]), int32([1 0]), int32([1 2^20])}, P);
%! catch err
%!   msg = err.message; id = err.identifier;
%! end
%! assert(id, 'rungcut:range');
%! want = 'rungcut_mex: cost too large at vertex 1';
%! assert(strncmp(msg, want, numel(want)), msg);
%! [x, en] = rungcut_mex(E, {int32([3 0 2^12]), int32([1 0]), int32([1 2^14])}, P);
%! assert({x, en}, {int32([1; 0]), 1});

%!test
%! % The denoising example of the help text: the forms by offset, the gathered dense F1 (which
%! % equals the bsxfun one) and the full form give one labelling.
%! rand('seed', 25);
%! I = uint8(randi([0 255], 12, 9));
%! K  = 16;  y = int32(round(double(I) * (K - 1) / 255));
%! D  = 4 * int32(-(K-1):(K-1)) .^ 2;
%! P  = rungcut_convex_f2(K, 'tv', 'offset');
%! E  = rungcut_grid_edges(size(I), 4);
%! w  = 20 * ones(1, size(E, 2), 'int32');
%! x1 = rungcut_mex(E, {D, y}, P, w);
%! C  = 4 * int32((0:K-1)' - (0:K-1)) .^ 2;  f1 = C(:, double(y(:)) + 1);
%! assert(f1, int32(4 * bsxfun(@minus, (0:K-1)', double(y(:))') .^ 2));
%! f2 = rungcut_convex_f2(K, 'tv', w);  x2 = rungcut_mex(E, f1, f2);
%! assert(x1, x2);
%! assert(x1, rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), w));

%!test
%! % No edges: W is empty in any vector shape.
%! f1 = int32([3 0 4; 1 5 4; 1 1 4]);
%! for w = {int32([]), zeros(1, 0, 'int32'), zeros(0, 1, 'int32')}
%!   [x, en] = rungcut_mex(zeros(2, 0, 'int32'), f1, rungcut_convex_f2(3, 'tv'), w{1});
%!   assert({x, en}, {int32([1; 0; 0]), 5});
%! end

%!test
%! % The energy is summed exactly however large and rounded once: products of weights and table
%! % entries near 2^62 and a total beyond 2^64.
%! E = int32(repmat([0; 1], 1, 5)); f1 = int32([3 5; 4 2]);
%! m = intmax('int32');
%! [x, en] = rungcut_mex(E, f1, m * ones(2, 'int32'), m * ones(1, 5, 'int32'));
%! assert(x, int32([0; 1]));
%! assert(en, 5 * 2 ^ 62 - 5 * 2 ^ 32);     % the nearest double to 5*(2^31-1)^2 + 5
%! [x, en] = rungcut_mex(int32([0 1 0; 1 0 0]), int32([0 7]), m * ones(1, 'int32'), int32([2 0 1]));
%! assert({x, en}, {int32([0; 0]), 3 * double(m) + 7});

%!test
%! % A table that is not submodular: named at the first edge whose weight is not 0 (there, the
%! % module's numbers lead to the offending second difference of T); with every weight 0 the
%! % problem has no pairwise costs and solves.
%! B = int32([0 0 0; 0 0 0; 0 0 1]);
%! E = int32([0 1 2 0; 1 2 0 2]); f1 = int32([0 3 1; 2 0 1; 4 4 0]);
%! [x, en] = rungcut_mex(E, f1, B, zeros(1, 4, 'int32'));
%! assert({x, en}, {int32([0; 1; 2]), 0});
%! for w = {int32([0 0 2 1]), int32([1 0 0 0]), int32([0 5 0 0])}
%!   out = evalc('msg = ''''; try, rungcut_mex(E, f1, B, w{1}); catch err, msg = err.message; end');
%!   assert(msg, sprintf('rungcut_mex: \nterminated.'));
%!   nums = sscanf(out, 'exception negative capacity at edge %d=(%d,%d)');
%!   e = find(w{1} ~= 0, 1);
%!   assert(nums(1) + 1, e);
%!   assert(floor(nums(2:3)' / 2), double(E(:, e))');
%!   i = mod(nums(2), 2) + 1; j = mod(nums(3), 2) + 1;
%!   assert(double(B(i + 1, j + 1)) + double(B(i, j)) - double(B(i, j + 1)) - double(B(i + 1, j)) > 0);
%! end
%! out = evalc('msg = ''''; try, rungcut_mex(E, f1, B); catch err, msg = err.message; end');
%! assert(strncmp(out, 'exception negative capacity at edge 0=', 38), out);

%!test
%! % Products of a weight and the table beyond the network's range are refused, naming the edge
%! % or the vertex, also where the product would pass 2^63; one step below they solve.
%! m = intmax('int32');
%! E = int32([0 0; 1 1]); f1 = zeros(3, 2, 'int32');
%! tv = rungcut_convex_f2(3, 'tv');            % second differences -2, boundary steps 1
%! huge = {
%!   {E, f1, tv, int32([1 2^29])}, 'exception cost too large at edge 1: a second difference'
%!   {E, f1, tv, int32([m 0])}, 'exception cost too large at edge 0: a second difference'
%!   {E, f1, int32(1e9) * tv, int32([0 m])}, 'exception cost too large at edge 1: a second difference'
%!   {E, f1, int32([0 m m; 0 m m; 0 m m]), int32([0 m])}, 'exception cost too large at vertex '
%!   {E, int32([0 0; 2^30 0; 2^30 0]), int32([0 1 1; 0 1 1; 0 1 1]), int32([2^30 0])}, 'exception cost too large at vertex '
%! };
%! for k = 1:size(huge, 1)
%!   args = huge{k, 1};
%!   out = evalc('msg = ''''; try, rungcut_mex(args{:}); catch err, msg = err.message; end');
%!   assert(strcmp(msg, sprintf('rungcut_mex: \nterminated.')), 'case %d: %s', k, msg);
%!   assert(strncmp(out, huge{k, 2}, numel(huge{k, 2})), 'case %d: %s', k, out);
%! end
%! [x, en] = rungcut_mex(E, f1, tv, int32([1 2^29 - 1]));
%! assert({x, en}, {int32([0; 0]), 0});

%!test
%! % Costs inside the sufficient condition of the help text solve exactly; far larger ones are
%! % refused with a printed reason, never answered wrongly.
%! rand('seed', 13);
%! for trial = 1:10
%!   [E, f1, f2] = random_problem(3, 3, 3, false);
%!   s = 2 ^ 21;  f1 = f1 * s;  f2 = f2 * s;
%!   a = abs(diff(double(f1), 1, 1));
%!   b = abs(diff(double(f2(:, [1 end], :)), 1, 1));
%!   c = abs(diff(double(f2([1 end], :, :)), 1, 2));
%!   assert(sum(a(:)) + sum(b(:)) + sum(c(:)) < 2 ^ 28 && max(abs(double(f2(:)))) < 2 ^ 28);
%!   [lo, ~, emin] = brute(E, f1, f2);
%!   x = rungcut_mex(E, f1, f2);
%!   assert(x, lo);
%! end
%! huge = {
%!   {int32([0 0; 1 1]), zeros(3, 2, 'int32'), cat(3, int32([0 0 0; 0 0 0; 0 0 -2^30]), zeros(3, 'int32'))}, 'exception cost too large at edge 0: a second difference'
%!   {zeros(2, 0, 'int32'), int32([0; 2^30 + 5; -2^30]), zeros(3, 3, 0, 'int32')}, 'exception cost too large at vertex 0: its accumulated terminal capacity'
%!   {zeros(2, 0, 'int32'), int32([0; 3e8; -3e8]), zeros(3, 3, 0, 'int32')}, 'exception costs too large: the minimum cut crosses the label chain of vertex 0'
%! };
%! for k = 1:size(huge, 1)
%!   args = huge{k, 1};
%!   out = evalc('msg = ''''; try, rungcut_mex(args{:}); catch err, msg = err.message; end');
%!   assert(msg, sprintf('rungcut_mex: \nterminated.'));
%!   assert(strncmp(out, huge{k, 2}, numel(huge{k, 2})), out);
%! end

%!test
%! % Without a log folder in the current folder none is created.
%! d = tempname(); mkdir(d); old = cd(d);
%! unwind_protect
%!   rungcut_mex(int32([0 1; 1 0]), int32([0 3; 2 0]), zeros(2, 2, 2, 'int32'));
%!   assert(~exist(fullfile(d, 'log'), 'dir'));
%! unwind_protect_cleanup
%!   cd(old);
%!   rmdir(d);
%! end_unwind_protect

%!test
%! % The framed argument errors in full (the %!error lines below see them without their first line).
%! want = sprintf(['rungcut_mex: maxflow::mex::maxflow(E,q,g)::input error:\n3 input arguments expected.\n' ...
%!                 'Input: int32 E[2:n_edges], int32 f1[K:n_verticies], int32 f2[K:K:n_edges].\n' ...
%!                 'Output: int32 x[n_verticies] is a lower cut.']);
%! msg = '';
%! try, rungcut_mex(int32([0; 1]), int32([0 0; 0 0])); catch err, msg = err.message; end
%! assert(msg, want);
%! msg = '';
%! try, rungcut_mex([0 1; 1 0], int32([0 0; 0 0]), zeros(2, 2, 2, 'int32')); catch err, msg = err.message; end
%! assert(msg, strrep(want, '3 input arguments expected', 'E must be int32'));
%! msg = '';
%! try, rungcut_mex(int32([0; 1]), int32([0 0; 0 0]), zeros(2, 2, 2, 'int32'), int32(1)); catch err, msg = err.message; end
%! assert(msg, strrep(want, '3 input arguments expected', 'w cannot be given with a 3d g: w scales one K x K table g'));

%!error <^3 input arguments expected\.\nInput: int32 E\[2:n_edges\], int32 f1\[K:n_verticies\], int32 f2\[K:K:n_edges\]\.\nOutput: int32 x\[n_verticies\] is a lower cut\.$> rungcut_mex()
%!error <^E must be int32\.\nInput: > rungcut_mex([0 1; 1 0], int32([0 0; 0 0]), zeros(2, 2, 2, 'int32'))
%!error <^E must be 2d\.\nInput: > rungcut_mex(zeros(2, 2, 2, 'int32'), int32([0 0; 0 0]), zeros(2, 2, 2, 'int32'))
%!error <^q must be int32\.\nInput: > rungcut_mex(int32([0 1; 1 0]), [0 0; 0 0], zeros(2, 2, 2, 'int32'))
%!error <^q must be 2d\.\nInput: > rungcut_mex(int32([0 1; 1 0]), zeros(2, 2, 2, 'int32'), zeros(2, 2, 2, 'int32'))
%!error <^g must be int32\.\nInput: > rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 2, 2))
%!error <^rungcut_mex: Negative vertex index in E$> rungcut_mex(int32([0 -1; 1 0]), int32([0 0; 0 0]), zeros(2, 2, 5, 'int32'))
%!error <^rungcut_mex: f2 has wrong number of edges$> rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 2, 3, 'int32'))
%!error <^rungcut_mex: f2\(:,:,i\) must be K x K$> rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(3, 2, 2, 'int32'))
%!error <^rungcut_mex: Maximal vertex index in E exeeds size of f1$> rungcut_mex(int32([1 2; 2 1]), int32([0 0; 0 0]), zeros(2, 2, 2, 'int32'))
%!error <^rungcut_mex: Maximal vertex index in E exeeds size of f1$> rungcut_mex(zeros(2, 0, 'int32'), zeros(2, 0, 'int32'), zeros(2, 2, 0, 'int32'))
%!error <^rungcut_mex: E must have 2 rows: the first and the second vertex of each edge$> rungcut_mex(int32([0 1]), int32([0 0; 0 0]), zeros(2, 2, 2, 'int32'))
%!error <^rungcut_mex: f1 must have at least one row: one cost per label$> rungcut_mex(zeros(2, 0, 'int32'), zeros(0, 3, 'int32'), zeros(0, 0, 0, 'int32'))
%!error <^g must be 3d\.\nInput: > rungcut_mex(int32([0; 1]), int32([0 0; 0 0]), zeros(2, 2, 1, 2, 'int32'))
%!error <^g must be 3d\.\nInput: > rungcut_mex(int32([0; 1]), int32([0 0; 0 0]), zeros(2, 2, 1, 2, 'int32'), int32(1))
%!error <^3 input arguments expected\.\nInput: > rungcut_mex(int32([0; 1]), int32([0 0; 0 0]), zeros(2, 'int32'), int32(1), int32(1))
%!error <^3 input arguments expected\.\nInput: > rungcut_mex(int32([0; 1]))
%!error <^w cannot be given with a 3d g: w scales one K x K table g\.\nInput: > rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 2, 2, 'int32'), int32([1 1]))
%!error <^w cannot be given with a 3d g: w scales one K x K table g\.\nInput: > rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 2, 2, 'int32'), [1 1; 1 1])
%!error <^w must be int32\.\nInput: > rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 'int32'), [1 1])
%!error <^w must be int32\.\nInput: > rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 'int32'), [1 -1; 1 1])
%!error <^w must be a vector\.\nInput: > rungcut_mex(int32([0 1 1 0; 1 0 0 1]), int32([0 0; 0 0]), zeros(2, 'int32'), int32([1 1; 1 1]))
%!error <^w must be a vector\.\nInput: > rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 'int32'), zeros(1, 1, 2, 'int32'))
%!error <^E must be int32\.\nInput: > rungcut_mex([0 1; 1 0], int32([0 0; 0 0]), zeros(2, 'int32'), [1 1])
%!error <^rungcut_mex: Negative vertex index in E$> rungcut_mex(int32([0 -1; 1 0]), int32([0 0; 0 0]), zeros(3, 'int32'), int32([1 -1 1]))
%!error <^rungcut_mex: T must be K x K with K = 2 rows of f1; T is 3 x 3$> rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(3, 'int32'))
%!error <^rungcut_mex: T must be K x K with K = 3 rows of f1; T is 2 x 2 \(is f1 transposed\?\)$> rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0; 0 0]), zeros(2, 'int32'))
%!error <^rungcut_mex: T must be K x K with K = 2 rows of f1; T is 2 x 3$> rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 3, 'int32'), int32([1 -1 1]))
%!error <^rungcut_mex: w has 3 weights but E has 2 edges \(columns\)$> rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 'int32'), int32([1 1 1]))
%!error <^rungcut_mex: w has 3 weights but E has 2 edges \(columns\)$> rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(2, 'int32'), int32([-1 1 1]))
%!error <^rungcut_mex: w has 1 weights but E has 0 edges \(columns\)$> rungcut_mex(zeros(2, 0, 'int32'), int32([0 0; 0 0]), zeros(2, 'int32'), int32(0))
%!error <^rungcut_mex: w has 3 weights but E has 2 edges \(columns\) \(is E transposed\? E must be 2 x nE\)$> rungcut_mex(int32([0 1; 1 0; 0 1]), int32([0 0; 0 0]), zeros(2, 'int32'), int32([1 1 1]))
%!error id=rungcut:argument rungcut_mex(int32([0 1; 1 0]), int32([0 0; 0 0]), zeros(3, 'int32'))
%!error id=rungcut:notSubmodular rungcut_mex(int32([0; 1]), int32([0 0; 0 0]), int32([0 0; 0 1]))
%!error id=rungcut:range rungcut_mex(int32([0; 1]), int32([0 0; 0 0]), int32([0 2^30; 2^30 0]))
%!warning id=rungcut:extraRows x = rungcut_mex(int32([0 1; 1 0; 0 1]), int32([0 0; 0 0]), zeros(2, 'int32'));
%!error <^rungcut_mex: Negative weight in w at edge 2$> rungcut_mex(int32([0 1 0 1; 1 0 1 0]), int32([0 0; 0 0]), zeros(2, 'int32'), int32([1 0 -2 -1]))
%!error <^rungcut_mex: Negative weight in w at edge 0$> rungcut_mex(int32([0; 5]), int32([0 0; 0 0]), zeros(2, 'int32'), intmin('int32'))
%!error <^rungcut_mex: Maximal vertex index in E exeeds size of f1$> rungcut_mex(int32([0; 2]), int32([0 0; 0 0]), zeros(2, 'int32'), int32(3))
%!error <^rungcut_mex: Maximal vertex index in E exeeds size of f1$> rungcut_mex(int32([0; 2]), int32([0 0; 0 0]), zeros(2, 'int32'))
%!error <^rungcut_mex: E must have 2 rows: the first and the second vertex of each edge$> rungcut_mex(int32([0 1]), int32([0 0; 0 0]), zeros(2, 'int32'), int32([1 1]))

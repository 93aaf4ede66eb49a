/*
 * Builds arrays on the heap and lets the module and the tests reach them through the opaque
 * mxArray pointer. Every array comes from make and goes through destroy, which together keep the
 * live count balanced. Printed text and warnings collect in globals until a take function empties
 * them, while errors leave as C++ exceptions through the module's own frames. That state is shared
 * by all calls and has no locking, so a test must empty it before it measures a call.
 */
#include "tests/host/mexhost.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// For a sparse array dims still holds the full m x n shape, while data, ir and jc hold only the
// stored entries.
struct HostArray {
    mxClassID cls;
    std::vector<mwSize> dims;
    std::vector<unsigned char> data; // dense elements, or the values of the stored entries when sparse
    bool sparse = false;
    bool complex = false;
    std::vector<double> imag;
    std::vector<mwIndex> ir, jc;
    std::vector<mxArray*> cells; // the elements of a cell array, owned by it (null for an unset one)
};

std::string g_printed;
std::vector<host::mex_warning> g_warnings;
// A cell array counts as one, and each of its elements counts as one more.
int g_live = 0;

// Text beyond 4095 characters is cut, since the buffer also holds the terminating zero.
std::string format(const char* fmt, va_list ap) {
    char buf[4096];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

HostArray* H(const mxArray* A) { return static_cast<HostArray*>(const_cast<void*>(A)); }

// The default covers the 8-byte classes, and also cells, whose bytes cell() drops again.
size_t elem_size(mxClassID c) {
    switch (c) {
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
        return 1;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
        return 2;
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
    case mxSINGLE_CLASS:
        return 4;
    default:
        return 8;
    }
}

const char* class_name(mxClassID c) {
    switch (c) {
    case mxLOGICAL_CLASS:
        return "logical";
    case mxCHAR_CLASS:
        return "char";
    case mxDOUBLE_CLASS:
        return "double";
    case mxSINGLE_CLASS:
        return "single";
    case mxINT8_CLASS:
        return "int8";
    case mxUINT8_CLASS:
        return "uint8";
    case mxINT16_CLASS:
        return "int16";
    case mxUINT16_CLASS:
        return "uint16";
    case mxINT32_CLASS:
        return "int32";
    case mxUINT32_CLASS:
        return "uint32";
    case mxINT64_CLASS:
        return "int64";
    case mxUINT64_CLASS:
        return "uint64";
    case mxCELL_CLASS:
        return "cell";
    case mxSTRUCT_CLASS:
        return "struct";
    default:
        return "unknown";
    }
}

// Like the platform: at least two extents, trailing extents of 1 after the second dropped.
std::vector<mwSize> normalise(std::vector<int64_t> d) {
    // A single extent {5} becomes 5 x 1, and {3, 4, 1, 1} becomes 3 x 4; an extent of 0 stays.
    while (d.size() < 2)
        d.push_back(1);
    while (d.size() > 2 && d.back() == 1)
        d.pop_back();
    return std::vector<mwSize>(d.begin(), d.end());
}

HostArray* make(mxClassID cls, std::vector<int64_t> dims) {
    HostArray* a = new HostArray;
    a->cls = cls;
    a->dims = normalise(std::move(dims));
    // A 2 x 3 int32 array gets 6 * 4 = 24 zero bytes; one extent of 0 leaves data empty.
    size_t n = 1;
    for (mwSize d : a->dims)
        n *= static_cast<size_t>(d);
    a->data.assign(n * elem_size(cls), 0);
    ++g_live;
    return a;
}

} // namespace

namespace host {

mxArray* numeric(mxClassID cls, std::vector<int64_t> dims) { return make(cls, std::move(dims)); }

mxArray* int32(std::vector<int64_t> dims, const std::vector<int>& data) {
    HostArray* a = make(mxINT32_CLASS, std::move(dims));
    size_t n = a->data.size() / 4;
    // Copies the shorter of the two lengths: four values for a 2 x 3 array leave its last two
    // elements zero, and surplus values are ignored. Nothing is copied when either is empty, as
    // data() may then be null.
    if (const size_t k = std::min(n, data.size())) std::memcpy(a->data.data(), data.data(), k * 4);
    return a;
}

mxArray* sparse(mxClassID cls, int64_t m, int64_t n, const std::vector<int64_t>& jc,
                const std::vector<int64_t>& ir, const std::vector<double>& pr, bool complex) {
    // Starting from 0 x 0 avoids dense storage for m * n elements; the real extents are set
    // afterwards.
    HostArray* a = make(cls, {0, 0});
    a->dims = {static_cast<mwSize>(m), static_cast<mwSize>(n)};
    a->sparse = true;
    a->jc.assign(jc.begin(), jc.end());
    a->ir.assign(ir.begin(), ir.end());
    size_t es = elem_size(cls);
    // Room for at least one element keeps mxGetData from returning null for an array without
    // entries.
    a->data.assign(std::max<size_t>(pr.size(), 1) * es, 0);
    for (size_t k = 0; k < pr.size(); ++k) {
        if (cls == mxDOUBLE_CLASS)
            std::memcpy(a->data.data() + 8 * k, &pr[k], 8);
        else
            a->data[k] = pr[k] != 0;
    }
    a->complex = complex;
    if (complex) a->imag.assign(pr.size(), 7.0);
    return a;
}

std::vector<double> sparse_values(const mxArray* A) {
    const HostArray* a = H(A);
    // The count comes from ir because data holds a spare element when nothing is stored. The
    // values must be 8-byte doubles.
    std::vector<double> v(a->ir.size());
    if (!v.empty()) std::memcpy(v.data(), a->data.data(), v.size() * 8);
    return v;
}

mxArray* cell(const std::vector<mxArray*>& elements) {
    HostArray* a = make(mxCELL_CLASS, {1, static_cast<int64_t>(elements.size())});
    a->data.clear();
    a->cells = elements;
    return a;
}

void destroy(mxArray* A) {
    if (!A) return;
    // Unset elements are null and return at once. Destroying a cell array with two plain elements
    // lowers the count by 3.
    for (mxArray* c : H(A)->cells)
        destroy(c);
    delete H(A);
    --g_live;
}

std::string take_printed() {
    std::string s;
    // The swap hands the buffer over with the text, so room reserved by earlier printing is gone
    // afterwards; a caller that needs room must print again after this call.
    s.swap(g_printed);
    return s;
}

int live_arrays() { return g_live; }

std::vector<mex_warning> take_warnings() {
    std::vector<mex_warning> w;
    w.swap(g_warnings);
    return w;
}

} // namespace host

// Octave's name and type, with default visibility: the test programs export it, and the module looks
// it up at run time as it does in Octave.
extern "C" {
// C linkage keeps the name unmangled, which a lookup by name depends on.
__attribute__((visibility("default"))) std::sig_atomic_t octave_interrupt_state = 0;
}

namespace host {

void set_interrupt_state(int s) { octave_interrupt_state = s; }
int interrupt_state() { return octave_interrupt_state; }

} // namespace host

// The platform calls the module makes, with the host's own signatures (as its mex.h declares them).
extern "C" {

bool mxIsInt32(const mxArray* A) { return H(A)->cls == mxINT32_CLASS; }
bool mxIsCell(const mxArray* A) { return H(A)->cls == mxCELL_CLASS; }
// The index is zero-based and must be below the element count; the cell array still owns what is
// returned.
mxArray* mxGetCell(const mxArray* A, mwIndex i) { return H(A)->cells[i]; }
// Uses the extents, so a sparse 3 x 4 array with two stored entries gives 12.
size_t mxGetNumberOfElements(const mxArray* A) {
    size_t n = 1;
    for (mwSize d : H(A)->dims)
        n *= static_cast<size_t>(d);
    return n;
}
mwSize mxGetNumberOfDimensions(const mxArray* A) { return static_cast<mwSize>(H(A)->dims.size()); }
const mwSize* mxGetDimensions(const mxArray* A) { return H(A)->dims.data(); }
void* mxGetData(const mxArray* A) { return H(A)->data.empty() ? nullptr : H(A)->data.data(); }
mxClassID mxGetClassID(const mxArray* A) { return H(A)->cls; }
const char* mxGetClassName(const mxArray* A) { return class_name(H(A)->cls); }
// The complexity argument is ignored and the array is real. It joins the live count, so the test
// must destroy the module's outputs too.
mxArray* mxCreateNumericArray(mwSize ndims, const mwSize* dims, mxClassID cls, mxComplexity) {
    return make(cls, std::vector<int64_t>(dims, dims + ndims));
}
bool mxIsSparse(const mxArray* A) { return H(A)->sparse; }
size_t mxGetM(const mxArray* A) { return static_cast<size_t>(H(A)->dims[0]); }
// Folds all extents after the first into one: 3 x 3 x 5 gives 15 columns.
size_t mxGetN(const mxArray* A) {
    size_t n = 1;
    for (size_t k = 1; k < H(A)->dims.size(); ++k)
        n *= static_cast<size_t>(H(A)->dims[k]);
    return n;
}
double* mxGetPr(const mxArray* A) { return reinterpret_cast<double*>(H(A)->data.data()); }
mwIndex* mxGetIr(const mxArray* A) { return H(A)->ir.data(); }
mwIndex* mxGetJc(const mxArray* A) { return H(A)->jc.data(); }

int mexPrintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string s = format(fmt, ap);
    va_end(ap);
    g_printed += s;
    // Returns the length actually recorded, after any cut in format.
    return static_cast<int>(s.size());
}

// The text is copied into the exception, so the module's buffer need not outlive the throw.
void mexErrMsgTxt(const char* s) { throw host::mex_error{"", s ? s : ""}; }

void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Only the id pointer is kept, so the id must outlive the unwinding, as a string literal does.
    // The message is formatted here because ap is no longer usable after va_end.
    host::mex_error e{id ? id : "", format(fmt, ap)};
    va_end(ap);
    throw e;
}

void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Copies the id and text and then returns, so the module carries on after a warning.
    g_warnings.push_back({id, format(fmt, ap)});
    va_end(ap);
}

} // extern "C"

// Keeps one FFTW plan per transform kind, length and alignment, and scales FFTW's results to the definitions
// the functions promise.
#include "devices/fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

enum class PlanKind {
    ComplexForward,  // exp(-2 pi i jk / N)
    ComplexBackward, // exp(+2 pi i jk / N)
    RealToComplex,
    ComplexToReal,
    Redft10,
    Redft01,
    Rodft10,
    Rodft01,
    Redft00,
    Rodft00,
};

// Planning is not thread-safe in FFTW, executing a plan is. Plans live until the program ends.
std::mutex g_planMutex;

struct PlanCache
{
    ~PlanCache()
    {
        for (auto& entry : m_plans)
            fftw_destroy_plan(entry.second);
        fftw_cleanup();
    }
    std::map<std::tuple<PlanKind, int, bool>, fftw_plan> m_plans;
};

std::map<std::tuple<PlanKind, int, bool>, fftw_plan>& planCache()
{
    static PlanCache s_cache;
    return s_cache.m_plans;
}

fftw_r2r_kind r2rKind(PlanKind eKind)
{
    switch (eKind) {
    case PlanKind::Redft10:
        return FFTW_REDFT10;
    case PlanKind::Redft01:
        return FFTW_REDFT01;
    case PlanKind::Rodft10:
        return FFTW_RODFT10;
    case PlanKind::Rodft01:
        return FFTW_RODFT01;
    case PlanKind::Redft00:
        return FFTW_REDFT00;
    default:
        return FFTW_RODFT00;
    }
}

// iSize counts complex values for the complex kinds and real values for the others. The complex and r2r plans are
// in place; the real-input ones go between the data and a scratch array of iSize / 2 + 1 complex values.
// Arrays aligned for SIMD (FFTW's own, and most heap blocks) get a plan that uses it; others one made with
// FFTW_UNALIGNED, which runs on any array.
fftw_plan makePlan(PlanKind eKind, int iSize, bool bAligned)
{
    // FFTW_ESTIMATE does not touch the arrays while planning.
    const unsigned uFlags = FFTW_ESTIMATE | (bAligned ? 0U : unsigned(FFTW_UNALIGNED));
    switch (eKind) {
    case PlanKind::ComplexForward:
    case PlanKind::ComplexBackward: {
        auto* pData = fftw_alloc_complex(size_t(iSize));
        fftw_plan plan = fftw_plan_dft_1d(iSize, pData, pData,
                                          eKind == PlanKind::ComplexForward ? FFTW_FORWARD : FFTW_BACKWARD, uFlags);
        fftw_free(pData);
        return plan;
    }
    case PlanKind::RealToComplex:
    case PlanKind::ComplexToReal: {
        double* pReal = fftw_alloc_real(size_t(iSize));
        fftw_complex* pComplex = fftw_alloc_complex(size_t(iSize / 2 + 1));
        fftw_plan plan = eKind == PlanKind::RealToComplex ? fftw_plan_dft_r2c_1d(iSize, pReal, pComplex, uFlags)
                                                          : fftw_plan_dft_c2r_1d(iSize, pComplex, pReal, uFlags);
        fftw_free(pReal);
        fftw_free(pComplex);
        return plan;
    }
    default: {
        double* pData = fftw_alloc_real(size_t(iSize));
        fftw_plan plan = fftw_plan_r2r_1d(iSize, pData, pData, r2rKind(eKind), uFlags);
        fftw_free(pData);
        return plan;
    }
    }
}

using PlanKey = std::tuple<PlanKind, int, bool>;

fftw_plan plan(PlanKind eKind, int iSize, bool bAligned)
{
    // Plans are never destroyed before the end, so each thread may remember the ones it used without the lock.
    thread_local std::map<PlanKey, fftw_plan> s_known;
    // Callers mostly repeat one transform block after block.
    thread_local PlanKey s_lastKey{PlanKind::ComplexForward, -1, false};
    thread_local fftw_plan s_lastPlan = nullptr;
    const PlanKey key{eKind, iSize, bAligned};
    if (key == s_lastKey)
        return s_lastPlan;
    const auto it = s_known.find(key);
    if (it != s_known.end()) {
        s_lastKey = key;
        s_lastPlan = it->second;
        return it->second;
    }
    const std::lock_guard<std::mutex> lock(g_planMutex);
    fftw_plan& rPlan = planCache()[key];
    if (!rPlan)
        rPlan = makePlan(eKind, iSize, bAligned);
    s_known.emplace(key, rPlan);
    s_lastKey = key;
    s_lastPlan = rPlan;
    return rPlan;
}

bool aligned(const void* p)
{
    return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0;
}

// The spectrum of the real transforms passes through here; it grows to the longest length a thread used.
fftw_complex* scratch(int iComplexCount)
{
    thread_local std::vector<double> s_vdScratch;
    if (s_vdScratch.size() < size_t(iComplexCount) * 2)
        s_vdScratch.resize(size_t(iComplexCount) * 2);
    return reinterpret_cast<fftw_complex*>(s_vdScratch.data());
}

void executeR2r(PlanKind eKind, int iSize, double* pdData)
{
    fftw_execute_r2r(plan(eKind, iSize, aligned(pdData)), pdData, pdData);
}

} // namespace

void fftComplex(int iLength, int iSign, double* pdData, int* piWork, double* pdTable)
{
    (void)piWork;
    (void)pdTable;
    const int iCount = iLength / 2;
    if (iCount < 2)
        return;
    auto* pComplex = reinterpret_cast<fftw_complex*>(pdData);
    fftw_execute_dft(plan(iSign >= 0 ? PlanKind::ComplexBackward : PlanKind::ComplexForward, iCount, aligned(pdData)),
                     pComplex, pComplex);
}

void fftReal(int iLength, int iSign, double* pdData, int* piWork, double* pdTable)
{
    (void)piWork;
    (void)pdTable;
    const int n = iLength;
    if (n < 2 || n % 2 != 0)
        return;
    const int iHalf = n / 2;
    fftw_complex* pSpectrum = scratch(iHalf + 1);
    if (iSign >= 0) {
        // FFTW's sign is exp(-...), so its imaginary parts are the negated sine sums.
        fftw_execute_dft_r2c(plan(PlanKind::RealToComplex, n, aligned(pdData) && aligned(pSpectrum)), pdData,
                             pSpectrum);
        pdData[0] = pSpectrum[0][0];
        pdData[1] = pSpectrum[iHalf][0];
        for (int k = 1; k < iHalf; ++k) {
            pdData[2 * k] = pSpectrum[k][0];
            pdData[2 * k + 1] = -pSpectrum[k][1];
        }
        return;
    }
    // c2r sums Y[0] + Y[n/2] (-1)^j + 2 sum Re(Y[k] exp(+...)); halving brings it to the packed definition.
    pSpectrum[0][0] = 0.5 * pdData[0];
    pSpectrum[0][1] = 0.0;
    pSpectrum[iHalf][0] = 0.5 * pdData[1];
    pSpectrum[iHalf][1] = 0.0;
    for (int k = 1; k < iHalf; ++k) {
        pSpectrum[k][0] = 0.5 * pdData[2 * k];
        pSpectrum[k][1] = -0.5 * pdData[2 * k + 1];
    }
    fftw_execute_dft_c2r(plan(PlanKind::ComplexToReal, n, aligned(pdData) && aligned(pSpectrum)), pSpectrum, pdData);
}

void fftCosine(int iLength, int iSign, double* pdData, int* piWork, double* pdTable)
{
    (void)piWork;
    (void)pdTable;
    const int n = iLength;
    if (n < 1)
        return;
    if (iSign < 0) {
        // REDFT10 is twice the sum.
        executeR2r(PlanKind::Redft10, n, pdData);
        for (int k = 0; k < n; ++k)
            pdData[k] *= 0.5;
        return;
    }
    // REDFT01 is x[0] + 2 sum_{j>0}: halving every value but the first gives the plain sum.
    for (int j = 1; j < n; ++j)
        pdData[j] *= 0.5;
    executeR2r(PlanKind::Redft01, n, pdData);
}

void fftSine(int iLength, int iSign, double* pdData, int* piWork, double* pdTable)
{
    (void)piWork;
    (void)pdTable;
    const int n = iLength;
    if (n < 1)
        return;
    if (iSign < 0) {
        // RODFT10 gives 2 X[k + 1] at k; X[n] moves to the front, where X[0] = 0 would waste the place.
        executeR2r(PlanKind::Rodft10, n, pdData);
        const double dLast = pdData[n - 1];
        for (int k = n - 1; k > 0; --k)
            pdData[k] = 0.5 * pdData[k - 1];
        pdData[0] = 0.5 * dLast;
        return;
    }
    // RODFT01 takes x[1] ... x[n] at 0 ... n-1 and sums (-1)^k x[n] + 2 sum_{j<n}.
    const double dLast = pdData[0];
    for (int j = 0; j < n - 1; ++j)
        pdData[j] = 0.5 * pdData[j + 1];
    pdData[n - 1] = dLast;
    executeR2r(PlanKind::Rodft01, n, pdData);
}

void fftCosineSymmetric(int iLength, double* pdData, double* pdTemporary, int* piWork, double* pdTable)
{
    (void)pdTemporary;
    (void)piWork;
    (void)pdTable;
    const int n = iLength;
    if (n < 1)
        return;
    // REDFT00 of n + 1 values is x[0] + (-1)^k x[n] + 2 sum_{0<j<n}.
    for (int j = 1; j < n; ++j)
        pdData[j] *= 0.5;
    executeR2r(PlanKind::Redft00, n + 1, pdData);
}

void fftSineAntisymmetric(int iLength, double* pdData, double* pdTemporary, int* piWork, double* pdTable)
{
    (void)pdTemporary;
    (void)piWork;
    (void)pdTable;
    const int n = iLength;
    if (n < 1)
        return;
    pdData[0] = 0.0;
    if (n < 2)
        return;
    // RODFT00 of x[1] ... x[n-1] is twice the sum.
    executeR2r(PlanKind::Rodft00, n - 1, pdData + 1);
    for (int k = 1; k < n; ++k)
        pdData[k] *= 0.5;
}

// Fourier, cosine and sine transforms computed by FFTW, from which the audio analysis takes its frequencies.
#pragma once

// Discrete Fourier, cosine and sine transforms on arrays of doubles, in place and unscaled. Each function is one
// FFTW transform whose scale factors are brought to the definitions below; any length works. piWork and pdTable
// are kept in the signatures for callers that hand them over and are not used: the plans are made once per kind,
// length and alignment of the arrays, shared by all threads, and run on the caller's arrays.

// Complex DFT of N = iLength / 2 values (value j in pdData[2j], pdData[2j + 1]):
// iSign >= 0: X[k] = sum x[j] exp(+2 pi i jk / N); iSign < 0: X[k] = sum x[j] exp(-2 pi i jk / N).
void fftComplex(int iLength, int iSign, double* pdData, int* piWork, double* pdTable);

// Real-input DFT of n = iLength values. iSign >= 0: R[k] = sum x[j] cos(2 pi jk / n), I[k] = sum x[j] sin(2 pi jk / n),
// packed as pdData[2k] = R[k], pdData[2k + 1] = I[k] for 0 < k < n/2, pdData[0] = R[0], pdData[1] = R[n/2].
// iSign < 0: the inverse of that packing without the factor 2/n:
// x[j] = (R[0] + R[n/2] (-1)^j) / 2 + sum_{0<k<n/2} (R[k] cos(2 pi jk / n) + I[k] sin(2 pi jk / n)). n even, n >= 2.
void fftReal(int iLength, int iSign, double* pdData, int* piWork, double* pdTable);

// Cosine transform of n values. iSign < 0: X[k] = sum x[j] cos(pi (j + 1/2) k / n);
// iSign >= 0: X[k] = sum x[j] cos(pi j (k + 1/2) / n).
void fftCosine(int iLength, int iSign, double* pdData, int* piWork, double* pdTable);

// Sine transform of n values, the one that matches fftCosine. iSign < 0: X[k] = sum x[j] sin(pi (j + 1/2) k / n)
// for k = 1 ... n, with X[n] stored in pdData[0] (X[0] is always 0). iSign >= 0: its unscaled inverse
// X[k] = sum_{j=1..n} x[j] sin(pi j (k + 1/2) / n), with x[n] taken from pdData[0].
void fftSine(int iLength, int iSign, double* pdData, int* piWork, double* pdTable);

// Cosine transform of a real symmetric sequence of n + 1 values pdData[0] ... pdData[n]:
// X[k] = sum_{j=0..n} x[j] cos(pi jk / n), k = 0 ... n. pdTemporary is not used.
void fftCosineSymmetric(int iLength, double* pdData, double* pdTemporary, int* piWork, double* pdTable);

// Sine transform of a real antisymmetric sequence pdData[0] ... pdData[n-1]:
// X[k] = sum_{j=1..n-1} x[j] sin(pi jk / n), k = 0 ... n-1; pdData[0] becomes 0. pdTemporary is not used.
void fftSineAntisymmetric(int iLength, double* pdData, double* pdTemporary, int* piWork, double* pdTable);

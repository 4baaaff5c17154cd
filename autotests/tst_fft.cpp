// The transform package against direct O(N^2) sums of its definitions, for many lengths and both signs.

#include "devices/fft.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Vector = std::vector<double>;

// Fills iCount values uniformly in [-1, 1) from a generator seeded with uSeed, so a given seed
// gives the same vector on every run and a failing row can be repeated exactly.
Vector randomValues(int iCount, quint32 uSeed)
{
    QRandomGenerator generator(uSeed);
    Vector vd(static_cast<size_t>(iCount));
    for (double& d : vd)
        d = generator.generateDouble() * 2.0 - 1.0;
    return vd;
}

// cos and sin of pi m / D for every m modulo 2D, computed once: each direct sum takes N^2 of them, and the
// trigonometric calls were most of this test's time under the sanitizers.
class Angles
{
public:
    // Builds tables of 2D entries, index m holding cos and sin of pi m / D in long double; 2D
    // steps make one full turn, so any nonnegative multiple of pi / D can be looked up after
    // reduction modulo the period.
    explicit Angles(long long iDenominator)
        : m_iPeriod(2 * iDenominator)
    {
        m_vdCos.reserve(size_t(m_iPeriod));
        m_vdSin.reserve(size_t(m_iPeriod));
        for (long long m = 0; m < m_iPeriod; ++m) {
            m_vdCos.push_back(std::cos(M_PI * m / static_cast<long double>(iDenominator)));
            m_vdSin.push_back(std::sin(M_PI * m / static_cast<long double>(iDenominator)));
        }
    }
    // Reduces the numerator modulo 2D and reads the table; the numerator must not be negative, as
    // % would then give a negative index. With D = 4, cosOf(10) reads entry 2, cos(pi / 2).
    long double cosOf(long long iNumerator) const { return m_vdCos[size_t(iNumerator % m_iPeriod)]; }
    long double sinOf(long long iNumerator) const { return m_vdSin[size_t(iNumerator % m_iPeriod)]; }

private:
    // Number of table entries, 2D, and the modulus cosOf and sinOf reduce by.
    long long m_iPeriod;
    std::vector<long double> m_vdCos;
    std::vector<long double> m_vdSin;
};

// Input holds N complex values as interleaved real and imaginary parts. Output k is the sum over j
// of x_j times exp(+2 pi i j k / N) when iSign is zero or positive, exp(-2 pi i j k / N) when
// negative, summed in long double and rounded to double once at the end.
Vector referenceComplex(const Vector& vdIn, int iSign)
{
    const int N = int(vdIn.size() / 2);
    const long double dDirection = iSign >= 0 ? 1.0L : -1.0L;
    const Angles angles(N);
    Vector vdOut(vdIn.size(), 0.0);
    for (int k = 0; k < N; ++k) {
        long double re = 0, im = 0;
        for (int j = 0; j < N; ++j) {
            // Reducing j k modulo N before doubling keeps the numerator exact and below 2N: with N
            // = 8, j = 3 and k = 5, 15 mod 8 = 7, numerator 14, angle 14 pi / 8.
            const long long m = 2 * (static_cast<long long>(j) * k % N);
            const long double c = angles.cosOf(m);
            const long double s = dDirection * angles.sinOf(m);
            // Real and imaginary parts of (a + ib)(c + is), with s already carrying the
            // direction's sign.
            re += vdIn[2 * j] * c - vdIn[2 * j + 1] * s;
            im += vdIn[2 * j] * s + vdIn[2 * j + 1] * c;
        }
        vdOut[2 * k] = double(re);
        vdOut[2 * k + 1] = double(im);
    }
    return vdOut;
}

// Forward (iSign zero or positive) gives R_k and I_k, the sums of x_j cos and x_j sin of 2 pi j k
// / n for k = 0 to n/2, packed into n values; a negative iSign takes that packed layout back to n
// samples.
Vector referenceReal(const Vector& x, int iSign)
{
    const int n = int(x.size());
    const Angles angles(n);
    Vector vdOut(size_t(n), 0.0);
    if (iSign >= 0) {
        for (int k = 0; k <= n / 2; ++k) {
            long double R = 0, I = 0;
            for (int j = 0; j < n; ++j) {
                const long long m = 2LL * j * k;
                R += x[j] * angles.cosOf(m);
                I += x[j] * angles.sinOf(m);
            }
            // R_0 goes to slot 0 and R_{n/2} to slot 1, both having zero imaginary part for real
            // input; each other line k fills slots 2k and 2k + 1 with R_k and I_k.
            if (k == 0)
                vdOut[0] = double(R);
            else if (k == n / 2)
                vdOut[1] = double(R);
            else {
                vdOut[2 * k] = double(R);
                vdOut[2 * k + 1] = double(I);
            }
        }
        return vdOut;
    }
    for (int j = 0; j < n; ++j) {
        long double s = (x[0] + x[1] * ((j % 2) ? -1.0L : 1.0L)) / 2;
        for (int k = 1; k < n / 2; ++k) {
            const long long m = 2LL * j * k;
            s += x[2 * k] * angles.cosOf(m) + x[2 * k + 1] * angles.sinOf(m);
        }
        vdOut[j] = double(s);
    }
    return vdOut;
}

// Sums over twice the angle so that the argument stays exact: pi (j + 1/2) k / n = pi (2j + 1) k / (2n).
Vector referenceCosine(const Vector& x, int iSign)
{
    const int n = int(x.size());
    // Denominator 2n, so numerator m gives pi m / (2n) and the half-step angles stay whole
    // numbers.
    const Angles angles(2LL * n);
    Vector vdOut(size_t(n), 0.0);
    // A negative iSign sums x_j cos(pi (2j + 1) k / (2n)); otherwise the transposed angle pi j (2k
    // + 1) / (2n). With n = 4, j = 1, k = 2 and a negative sign the numerator is 6, angle 6 pi /
    // 8.
    for (int k = 0; k < n; ++k) {
        long double s = 0;
        for (int j = 0; j < n; ++j)
            s += x[j] * (iSign < 0 ? angles.cosOf((2LL * j + 1) * k) : angles.cosOf(j * (2LL * k + 1)));
        vdOut[k] = double(s);
    }
    return vdOut;
}

// A negative iSign sums x_j sin(pi (2j + 1) k / (2n)) for k = 1 to n; otherwise the transposed sum
// reads the coefficient of line n from slot 0, so both directions share that layout.
Vector referenceSine(const Vector& x, int iSign)
{
    const int n = int(x.size());
    const Angles angles(2LL * n);
    Vector vdOut(size_t(n), 0.0);
    if (iSign < 0) {
        for (int k = 1; k <= n; ++k) {
            long double s = 0;
            for (int j = 0; j < n; ++j)
                s += x[j] * angles.sinOf((2LL * j + 1) * k);
            vdOut[k % n] = double(s);
        }
        return vdOut;
    }
    for (int k = 0; k < n; ++k) {
        long double s = 0;
        // j = n stands for the coefficient kept in slot 0.
        for (int j = 1; j <= n; ++j)
            s += (j == n ? x[0] : x[j]) * angles.sinOf(j * (2LL * k + 1));
        vdOut[k] = double(s);
    }
    return vdOut;
}

// Takes n + 1 values and sums x_j cos(pi j k / n) over j = 0 to n for each k = 0 to n, giving both
// end points full weight.
Vector referenceCosineSymmetric(const Vector& x)
{
    const int n = int(x.size()) - 1;
    const Angles angles(n);
    Vector vdOut(x.size(), 0.0);
    for (int k = 0; k <= n; ++k) {
        long double s = 0;
        for (int j = 0; j <= n; ++j)
            s += x[j] * angles.cosOf(1LL * j * k);
        vdOut[k] = double(s);
    }
    return vdOut;
}

// Sums x_j sin(pi j k / n) for j = 1 to n - 1; x_0 is never read, and output 0 is always zero
// since each of its terms is sin 0.
Vector referenceSineAntisymmetric(const Vector& x)
{
    const int n = int(x.size());
    const Angles angles(n);
    Vector vdOut(x.size(), 0.0);
    for (int k = 0; k < n; ++k) {
        long double s = 0;
        for (int j = 1; j < n; ++j)
            s += x[j] * angles.sinOf(1LL * j * k);
        vdOut[k] = double(s);
    }
    return vdOut;
}

// Fails on the first value farther than dTolerance from the expected one, an absolute bound,
// naming its index. The macros return from this helper only; the calling test goes on, with the
// failure already recorded.
void compareVectors(const Vector& vdActual, const Vector& vdExpected, double dTolerance)
{
    QCOMPARE(vdActual.size(), vdExpected.size());
    for (size_t i = 0; i < vdActual.size(); ++i) {
        if (std::fabs(vdActual[i] - vdExpected[i]) > dTolerance)
            QFAIL(qPrintable(QStringLiteral("value %1: %2, expected %3").arg(i).arg(vdActual[i]).arg(vdExpected[i])));
    }
}

// Lengths of every kind: powers of two, odd and even composites, primes.
const QList<int> g_lLengths = {2, 4, 6, 8, 12, 16, 30, 64, 97, 100, 128, 250, 256, 1000, 1024, 2048, 4096};

} // namespace

// Each private slot is one test QtTest runs in declaration order; a slot ending in _data supplies
// the rows its namesake runs once each.
class TestFft : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void membersMatchTheirDefinitions_data();
    void membersMatchTheirDefinitions();
    void smallCases();
    void impulseGivesOnesEverywhere();
    void complexExponentialLandsOnOneLine_data();
    void complexExponentialLandsOnOneLine();
    void forwardThenBackwardScalesByN();
    void realPacking();
    void threadsAgree();
    void unalignedArraysGiveTheSameResult();
};

// One row per member, length and sign 0 or -1; the two symmetric members take no sign and get a
// single row per length.
void TestFft::membersMatchTheirDefinitions_data()
{
    QTest::addColumn<QString>("strMember");
    QTest::addColumn<int>("iLength");
    QTest::addColumn<int>("iSign");
    for (const char* pszMember : {"complex", "real", "cosine", "sine"}) {
        for (const int iLength : g_lLengths) {
            // The complex transform takes pairs; the real one an even count.
            if (qstrcmp(pszMember, "complex") == 0 && iLength % 2 != 0)
                continue;
            if (qstrcmp(pszMember, "real") == 0 && iLength % 2 != 0)
                continue;
            // The references treat every value from zero up as the forward sign, so 0 stands for
            // forward.
            for (const int iSign : {0, -1})
                QTest::addRow("%s %d sign %d", pszMember, iLength, iSign) << QString::fromLatin1(pszMember) << iLength << iSign;
        }
    }
    for (const char* pszMember : {"cosineSymmetric", "sineAntisymmetric"}) {
        for (const int iLength : g_lLengths)
            QTest::addRow("%s %d", pszMember, iLength) << QString::fromLatin1(pszMember) << iLength << 0;
    }
}

void TestFft::membersMatchTheirDefinitions()
{
    QFETCH(QString, strMember);
    QFETCH(int, iLength);
    QFETCH(int, iSign);
    // The symmetric cosine gets iLength + 1 values, the n + 1 its reference reads.
    const int iValues = strMember == QLatin1String("cosineSymmetric") ? iLength + 1 : iLength;
    // The seed depends on length and sign, so rows differ but each repeats: length 100 with sign
    // -1 uses seed 3107.
    const Vector vdInput = randomValues(iValues, quint32(iLength * 31 + (iSign < 0 ? 7 : 0)));
    Vector vdData = vdInput;
    Vector vdExpected;
    if (strMember == QLatin1String("complex")) {
        // The length passed is the count of doubles, 2N for N complex values; the transform works
        // in place on vdData while vdInput stays untouched for the reference.
        fftComplex(iLength, iSign, vdData.data(), nullptr, nullptr);
        vdExpected = referenceComplex(vdInput, iSign);
    } else if (strMember == QLatin1String("real")) {
        fftReal(iLength, iSign, vdData.data(), nullptr, nullptr);
        vdExpected = referenceReal(vdInput, iSign);
    } else if (strMember == QLatin1String("cosine")) {
        fftCosine(iLength, iSign, vdData.data(), nullptr, nullptr);
        vdExpected = referenceCosine(vdInput, iSign);
    } else if (strMember == QLatin1String("sine")) {
        fftSine(iLength, iSign, vdData.data(), nullptr, nullptr);
        vdExpected = referenceSine(vdInput, iSign);
    } else if (strMember == QLatin1String("cosineSymmetric")) {
        fftCosineSymmetric(iLength, vdData.data(), nullptr, nullptr, nullptr);
        vdExpected = referenceCosineSymmetric(vdInput);
    } else {
        fftSineAntisymmetric(iLength, vdData.data(), nullptr, nullptr, nullptr);
        vdExpected = referenceSineAntisymmetric(vdInput);
    }
    // Sums of up to 4,096 values of magnitude 1: rounding stays far below this.
    compareVectors(vdData, vdExpected, 1e-9 * iLength);
}

void TestFft::smallCases()
{
    for (const int iSign : {0, -1}) {
        // n = 2: one complex value stays as it is.
        Vector vd2 = {0.25, -0.5};
        // One complex value: the sum has a single term at angle 0, so the result must match bit
        // for bit, tolerance 0.
        fftComplex(2, iSign, vd2.data(), nullptr, nullptr);
        compareVectors(vd2, {0.25, -0.5}, 0);
        // n = 4: (x0 + x1, x0 - x1) for either sign.
        Vector vd4 = {1.0, 2.0, 3.0, -5.0};
        // Values 1 + 2i and 3 - 5i: the second term carries exp(plus or minus i pi) = -1, giving 4
        // - 3i and -2 + 7i.
        fftComplex(4, iSign, vd4.data(), nullptr, nullptr);
        compareVectors(vd4, {4.0, -3.0, -2.0, 7.0}, 1e-12);
    }
}

void TestFft::impulseGivesOnesEverywhere()
{
    for (const int iSign : {0, -1}) {
        Vector vd(64, 0.0);
        vd[0] = 1.0;
        // A unit at sample 0 leaves only the j = 0 term at angle 0, so all 32 complex lines of the
        // 64 doubles are exactly 1 + 0i.
        fftComplex(64, iSign, vd.data(), nullptr, nullptr);
        for (int k = 0; k < 32; ++k) {
            QCOMPARE(vd[2 * k], 1.0);
            QCOMPARE(vd[2 * k + 1], 0.0);
        }
    }
}

// For x_j = exp(2 pi i j / N), sign 0 adds the angle of line k, so the sum is nonzero only where 1
// + k is a multiple of N, k = 255; sign -1 subtracts it and peaks at k = 1.
void TestFft::complexExponentialLandsOnOneLine_data()
{
    QTest::addColumn<int>("iSign");
    QTest::addColumn<int>("iLine");
    const int N = 256;
    QTest::newRow("sign 0") << 0 << N - 1;
    QTest::newRow("sign -1") << -1 << 1;
}

void TestFft::complexExponentialLandsOnOneLine()
{
    QFETCH(int, iSign);
    QFETCH(int, iLine);
    const int N = 256;
    Vector vd(2 * N);
    for (int j = 0; j < N; ++j) {
        vd[2 * j] = std::cos(2 * M_PI * j / N);
        vd[2 * j + 1] = std::sin(2 * M_PI * j / N);
    }
    fftComplex(2 * N, iSign, vd.data(), nullptr, nullptr);
    for (int k = 0; k < N; ++k) {
        QVERIFY2(std::fabs(vd[2 * k] - (k == iLine ? N : 0)) < 1e-9, qPrintable(QString::number(k)));
        QVERIFY(std::fabs(vd[2 * k + 1]) < 1e-9);
    }
}

void TestFft::forwardThenBackwardScalesByN()
{
    const int iLength = 2 * 65536;
    const Vector vdInput = randomValues(iLength, 99);
    Vector vd = vdInput;
    // Neither direction normalises: forward then backward on 65,536 complex values returns each
    // input times 65,536, and 1e-6 is an absolute bound on values up to that size.
    fftComplex(iLength, 0, vd.data(), nullptr, nullptr);
    fftComplex(iLength, -1, vd.data(), nullptr, nullptr);
    for (int i = 0; i < iLength; ++i) {
        if (std::fabs(vd[i] - 65536.0 * vdInput[i]) > 1e-6)
            QFAIL(qPrintable(QStringLiteral("value %1").arg(i)));
    }
}

void TestFft::realPacking()
{
    // x = 1 + (-1)^j: R[0] = n, R[n/2] = n, every other line 0.
    const int n = 16;
    Vector vd(n);
    for (int j = 0; j < n; ++j)
        vd[j] = 1.0 + ((j % 2) ? -1.0 : 1.0);
    fftReal(n, 0, vd.data(), nullptr, nullptr);
    QCOMPARE(vd[0], double(n));
    QCOMPARE(vd[1], double(n));
    for (int i = 2; i < n; ++i)
        QVERIFY(std::fabs(vd[i]) < 1e-12);
    // A sine of line 3 shows as I[3] = n/2 with the positive sign of the definition.
    for (int j = 0; j < n; ++j)
        vd[j] = std::sin(2 * M_PI * 3 * j / n);
    fftReal(n, 0, vd.data(), nullptr, nullptr);
    // Slot 7 is I_3 (2k + 1 with k = 3) and slot 6 is R_3, zero for a sine.
    QVERIFY(std::fabs(vd[7] - n / 2.0) < 1e-12);
    QVERIFY(std::fabs(vd[6]) < 1e-12);
    // And the inverse brings back n/2 times the signal.
    fftReal(n, -1, vd.data(), nullptr, nullptr);
    for (int j = 0; j < n; ++j)
        QVERIFY(std::fabs(vd[j] - n / 2.0 * std::sin(2 * M_PI * 3 * j / n)) < 1e-12);
}

void TestFft::threadsAgree()
{
    const Vector vdInput = randomValues(2048, 5);
    Vector vdExpected = vdInput;
    // Reference result, computed on this thread before any worker starts.
    fftReal(2048, 0, vdExpected.data(), nullptr, nullptr);
    std::vector<Vector> vvdResults(4, vdInput);
    std::vector<std::thread> vThreads;
    for (size_t i = 0; i < vvdResults.size(); ++i) {
        vThreads.emplace_back([&vvdResults, i] {
            // New lengths too, so that the threads also plan at the same time.
            for (int iRound = 0; iRound < 50; ++iRound) {
                // Thread i uses lengths 512 + 2 (round + 50 i): thread 0 takes 512 to 610, thread
                // 1 612 to 710, so no two threads share a length, and all are even, giving the
                // complex transform whole pairs.
                Vector vd(size_t(512 + 2 * (iRound + int(i) * 50)), 1.0);
                fftComplex(int(vd.size()), 0, vd.data(), nullptr, nullptr);
                fftCosine(int(vd.size()), -1, vd.data(), nullptr, nullptr);
            }
            // Each thread transforms its own copy of the same input after its planning rounds.
            fftReal(2048, 0, vvdResults[i].data(), nullptr, nullptr);
        });
    }
    for (std::thread& thread : vThreads)
        thread.join();
    for (const Vector& vd : vvdResults)
        QVERIFY(vd == vdExpected);
}

// Arrays on any double boundary run a plan made for them; the result does not depend on where the data lies.
void TestFft::unalignedArraysGiveTheSameResult()
{
    const Vector vdInput = randomValues(1026, 8);
    // Offsets of 0 to 3 doubles start the data on successive 8-byte boundaries; the four spare
    // slots leave room for 1,024 values at offset 3.
    for (const size_t uOffset : {size_t(0), size_t(1), size_t(2), size_t(3)}) {
        Vector vdComplex(1024 + 4), vdReal(1024 + 4), vdCosine(1024 + 4);
        std::copy(vdInput.begin(), vdInput.begin() + 1024, vdComplex.begin() + long(uOffset));
        vdReal = vdComplex;
        vdCosine = vdComplex;
        // The same 1,024 doubles go through three members; each result is cut back out at its
        // offset and checked against its own reference.
        fftComplex(1024, -1, vdComplex.data() + uOffset, nullptr, nullptr);
        fftReal(1024, 0, vdReal.data() + uOffset, nullptr, nullptr);
        fftCosine(1024, -1, vdCosine.data() + uOffset, nullptr, nullptr);
        const Vector vdIn(vdInput.begin(), vdInput.begin() + 1024);
        compareVectors(Vector(vdComplex.begin() + long(uOffset), vdComplex.begin() + long(uOffset) + 1024),
                       referenceComplex(vdIn, -1), 1e-8);
        compareVectors(Vector(vdReal.begin() + long(uOffset), vdReal.begin() + long(uOffset) + 1024),
                       referenceReal(vdIn, 0), 1e-8);
        compareVectors(Vector(vdCosine.begin() + long(uOffset), vdCosine.begin() + long(uOffset) + 1024),
                       referenceCosine(vdIn, -1), 1e-8);
    }
}

// Runs the tests under a QCoreApplication, as no widgets are involved; the moc include supplies
// the Q_OBJECT code of the class above.
QTEST_GUILESS_MAIN(TestFft)
#include "tst_fft.moc"

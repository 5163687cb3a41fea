/*
 * Computes the power spectrum of a real block of n samples, where n is a power of two of at least
 * 4. It does this with one complex FFT of size n/2: even samples become real parts and odd samples
 * imaginary parts. The constructor builds the bit-reversal table, each stage's twiddles and the
 * split factors. Power reorders the input, runs the radix-2 stages in place and splits the result
 * into n/2 + 1 squared magnitudes. Power writes its work into re_ and im_, so calls on one
 * instance must not overlap.
 */
#include "audio/uRealFft.h"

#include <cmath>
#include <cstring>

namespace {

// Four floats in one vector register (SSE on x86-64, NEON on ARM), with element-wise arithmetic.
typedef float TFloats4 __attribute__((vector_size(16)));

} // namespace

TRealFft::TRealFft(int size) {
    // An invalid size leaves n_ at 0, and Power then returns at once. For example, 12 & 11 is 8,
    // so 12 is rejected.
    if (size < 4 || (size & (size - 1)) != 0) return;
    n_ = size;
    const int half = n_ / 2;
    reverse_.resize(static_cast<size_t>(half));
    // j is i with its log2(half) bits reversed, kept up to date by a reversed carry. For half = 8,
    // i = 1, 2, 3 give j = 4, 2, 6.
    for (int i = 0, j = 0; i < half; ++i) {
        reverse_[static_cast<size_t>(i)] = j;
        int bit = half >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
    }
    // Stage len has len/2 twiddles e^(-2πik/len), appended stage after stage, half - 1 in all.
    // Power walks them by advancing wr and wi by h after each stage.
    for (int len = 2; len <= half; len <<= 1)
        for (int k = 0; k < len / 2; ++k) {
            const double a = -2.0 * M_PI * k / len;
            cos_.push_back(static_cast<float>(std::cos(a)));
            sin_.push_back(static_cast<float>(std::sin(a)));
        }
    // One factor per output bin, n/2 + 1 in all, so bin n/2 has its own.
    for (int k = 0; k <= half; ++k) {
        const double a = -2.0 * M_PI * k / n_;
        splitCos_.push_back(static_cast<float>(std::cos(a)));
        splitSin_.push_back(static_cast<float>(std::sin(a)));
    }
    re_.resize(static_cast<size_t>(half));
    im_.resize(static_cast<size_t>(half));
}

void TRealFft::Power(const float* in, float* power) {
    if (n_ == 0) return;
    const int half = n_ / 2;
    float* re = re_.data();
    float* im = im_.data();
    // Pairs of real samples become complex values, stored at bit-reversed positions so the stages
    // can then work in place.
    for (int i = 0; i < half; ++i) {
        const int j = reverse_[static_cast<size_t>(i)];
        re[j] = in[2 * i];
        im[j] = in[2 * i + 1];
    }
    // Each stage's twiddles lie side by side, so the inner loop runs over contiguous memory, four
    // butterflies at a time from the third stage on.
    const float* wr = cos_.data();
    const float* wi = sin_.data();
    for (int len = 2; len <= half; len <<= 1) {
        const int h = len / 2;
        for (int i = 0; i < half; i += len) {
            float* ar = re + i;
            float* ai = im + i;
            float* br = re + i + h;
            float* bi = im + i + h;
            int k = 0;
            for (; k + 4 <= h; k += 4) {
                TFloats4 xr, xi, yr, yi, cr, ci;
                std::memcpy(&xr, ar + k, sizeof xr);
                std::memcpy(&xi, ai + k, sizeof xi);
                std::memcpy(&yr, br + k, sizeof yr);
                std::memcpy(&yi, bi + k, sizeof yi);
                std::memcpy(&cr, wr + k, sizeof cr);
                std::memcpy(&ci, wi + k, sizeof ci);
                const TFloats4 vr = yr * cr - yi * ci;
                const TFloats4 vi = yr * ci + yi * cr;
                yr = xr - vr;
                yi = xi - vi;
                xr += vr;
                xi += vi;
                std::memcpy(ar + k, &xr, sizeof xr);
                std::memcpy(ai + k, &xi, sizeof xi);
                std::memcpy(br + k, &yr, sizeof yr);
                std::memcpy(bi + k, &yi, sizeof yi);
            }
            // Handles the leftover butterflies, and the whole of the first two stages, where h is
            // 1 or 2.
            for (; k < h; ++k) {
                const float vr = br[k] * wr[k] - bi[k] * wi[k];
                const float vi = br[k] * wi[k] + bi[k] * wr[k];
                br[k] = ar[k] - vr;
                bi[k] = ai[k] - vi;
                ar[k] += vr;
                ai[k] += vi;
            }
        }
        wr += h;
        wi += h;
    }
    // X(k) = (Z(k) + conj Z(h-k)) / 2 - i e^(-2 pi i k / n) (Z(k) - conj Z(h-k)) / 2, Z(h) = Z(0).
    for (int k = 0; k <= half; ++k) {
        // b mirrors a around half. Z(half) wraps to Z(0), so both k = 0 and k = half pair Z(0)
        // with itself, giving the DC and n/2 bins.
        const int a = k == half ? 0 : k, b = k == 0 ? 0 : half - k;
        // er, ei is the even samples' transform. orr, oi is the odd samples' transform, with the
        // division by 2i already folded in. X(k) is the even part plus the odd part times the
        // split factor.
        const float er = 0.5f * (re[a] + re[b]), ei = 0.5f * (im[a] - im[b]);
        const float orr = 0.5f * (im[a] + im[b]), oi = -0.5f * (re[a] - re[b]);
        const float wr = splitCos_[static_cast<size_t>(k)], wi = splitSin_[static_cast<size_t>(k)];
        const float xr = er + orr * wr - oi * wi;
        const float xi = ei + orr * wi + oi * wr;
        // The result is the unscaled squared magnitude of bin k. The caller's power array must
        // hold n/2 + 1 floats.
        power[k] = xr * xr + xi * xi;
    }
}

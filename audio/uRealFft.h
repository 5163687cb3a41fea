#pragma once
#include <vector>

// The power spectrum of a block of real samples: a complex transform of half the length on the
// samples taken in pairs, then split into the real block's bins. Tables are made once per size, so
// one object serves every block of a song.
class TRealFft {
public:
    explicit TRealFft(int size = 0); // a power of two, at least 4 (0: none yet)
    int Size() const { return n_; }

    // |X(k)|^2 for k = 0 .. Size/2 (Size/2 + 1 values) of the Size samples in.
    void Power(const float* in, float* power);

private:
    int n_ = 0;
    std::vector<int> reverse_;               // bit-reversed order of the half-length transform
    std::vector<float> cos_, sin_;           // per stage in turn, its twiddles e^(-2 pi i k / len), k < len/2
    std::vector<float> splitCos_, splitSin_; // e^(-2 pi i k / n), k <= n/2
    std::vector<float> re_, im_;
};

// The process's one random-number generator: a 64-bit Mersenne twister
// seeded from "set seed" (or from the clock at first use), and the draws
// the rest of the library makes from it.
#include <chrono>
#include <cmath>
#include <random>

#include "sikvo/random.h"

namespace {

struct rng_state {
    std::mt19937_64 gen;
    uint32_t seed = 0;
    int stream = 0;
    bool seeded = false;
};

/* Stream 0 is seeded with the seed itself, so that a single process
   draws what it always drew; other streams mix their number in, so that
   the processes of an MPI job given one seed draw independently. */
void seed_generator(rng_state &s)
{
    if (s.stream == 0) {
        s.gen.seed(s.seed);
    } else {
        std::seed_seq seq{s.seed, (uint32_t) s.stream, 0x6d706955u};
        s.gen.seed(seq);
    }
}

rng_state &rng()
{
    static rng_state s;
    if (!s.seeded) {
        auto now = std::chrono::system_clock::now().time_since_epoch().count();
        s.seed = (uint32_t) (now ^ (now >> 32));
        if (s.seed == 0) s.seed = 1;
        seed_generator(s);
        s.seeded = true;
    }
    return s;
}

/* Uniform on (0, 1): never exactly 0, so logs are safe. */
double unit_open()
{
    uint64_t u = rng().gen() >> 11;
    return ((double) u + 0.5) / 9007199254740992.0;
}

bool bad(double x)
{
    return !std::isfinite(x);
}

} // namespace

void sikvo_rand_set_seed(uint32_t seed)
{
    rng_state &s = rng();
    s.seed = seed;
    seed_generator(s);
}

void sikvo_rand_set_stream(int stream)
{
    rng_state &s = rng();
    s.stream = stream;
    seed_generator(s);
}

uint32_t sikvo_rand_get_seed(void)
{
    return rng().seed;
}

uint32_t sikvo_rand_int(void)
{
    return (uint32_t) (rng().gen() >> 32);
}

double sikvo_rand_uniform(double a, double b)
{
    if (bad(a) || bad(b) || b < a) return NAN;
    return a + (b - a) * unit_open();
}

/* Marsaglia's polar method, one value per call so that a given seed gives
   the same sequence whatever the caller draws in between. */
double sikvo_rand_normal(double mean, double sd)
{
    if (bad(mean) || bad(sd) || sd < 0) return NAN;
    double u, v, s;
    do {
        u = 2.0 * unit_open() - 1.0;
        v = 2.0 * unit_open() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    return mean + sd * u * std::sqrt(-2.0 * std::log(s) / s);
}

/* Marsaglia and Tsang's method; shapes below 1 through the boost
   U^(1/shape). */
double sikvo_rand_gamma(double shape, double scale)
{
    if (bad(shape) || bad(scale) || shape <= 0 || scale <= 0) return NAN;
    if (shape < 1.0) {
        return sikvo_rand_gamma(shape + 1.0, scale) * std::pow(unit_open(), 1.0 / shape);
    }
    double d = shape - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        double x = sikvo_rand_normal(0, 1), v = 1.0 + c * x;
        if (v <= 0) continue;
        v = v * v * v;
        double u = unit_open();
        if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return d * v * scale;
    }
}

double sikvo_rand_chisq(double df)
{
    return (bad(df) || df <= 0) ? NAN : sikvo_rand_gamma(df / 2.0, 2.0);
}

double sikvo_rand_student(double df)
{
    if (bad(df) || df <= 0) return NAN;
    return sikvo_rand_normal(0, 1) / std::sqrt(sikvo_rand_chisq(df) / df);
}

double sikvo_rand_F(double dfn, double dfd)
{
    if (bad(dfn) || bad(dfd) || dfn <= 0 || dfd <= 0) return NAN;
    return (sikvo_rand_chisq(dfn) / dfn) / (sikvo_rand_chisq(dfd) / dfd);
}

double sikvo_rand_beta(double a, double b)
{
    double x = sikvo_rand_gamma(a, 1), y = sikvo_rand_gamma(b, 1);
    return x / (x + y);
}

double sikvo_rand_binomial(double p, int n)
{
    if (bad(p) || p < 0 || p > 1 || n < 0) return NAN;
    std::binomial_distribution<int> d(n, p);
    return d(rng().gen);
}

double sikvo_rand_poisson(double mean)
{
    if (bad(mean) || mean < 0) return NAN;
    if (mean == 0) return 0;
    std::poisson_distribution<long> d(mean);
    return (double) d(rng().gen);
}

double sikvo_rand_weibull(double shape, double scale)
{
    if (bad(shape) || bad(scale) || shape <= 0 || scale <= 0) return NAN;
    return scale * std::pow(-std::log(unit_open()), 1.0 / shape);
}

void sikvo_rand_uniform_fill(double *a, int n, double lo, double hi)
{
    for (int i = 0; i < n; i++) a[i] = sikvo_rand_uniform(lo, hi);
}

void sikvo_rand_normal_fill(double *a, int n, double mean, double sd)
{
    for (int i = 0; i < n; i++) a[i] = sikvo_rand_normal(mean, sd);
}

// Times our least squares on the data bench/ols.sh writes and checks the
// coefficients against R's.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sikvo/libsikvo.h"

// Loads y and ten regressors, a million doubles each, column after column into series 1 to 11, and
// times only the lsq call. The exit status is 0 when the largest relative difference is below
// 1e-8.
int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s data.bin coef.txt\n", argv[0]);
        return 2;
    }
    const int n = 1000000, k = 10;
    FILE *fp = fopen(argv[1], "rb");
    if (fp == nullptr) return 1;
    dataset_record *d = create_new_dataset(k + 2, n, 0);
    for (int v = 1; v <= k + 1; v++) {
        if (fread(d->Z[v], sizeof(double), n, fp) != (size_t) n) return 1;
        snprintf(d->varname[v], VNAMELEN, v == 1 ? "y" : "x%d", v - 1);
    }
    fclose(fp);
    // The first element counts those after it: 12, then 1 (y), 0 (the constant) and 2 to 11 (x1 to
    // x10). The coefficient file has to follow the same regressor order.
    std::vector<int> list{k + 2, 1, 0};
    for (int v = 2; v <= k + 1; v++) list.push_back(v);
    auto start = std::chrono::steady_clock::now();
    MODEL m = lsq(list.data(), d, OLS, OPT_NONE);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("sikvo lsq: %.4f s\n", secs);
    FILE *cf = fopen(argv[2], "r");
    double worst = 0, r;
    for (int i = 0; cf != nullptr && i < m.ncoeff && fscanf(cf, "%lf", &r) == 1; i++) {
        // The floor of 1e-300 keeps a reference coefficient of zero from dividing by zero.
        worst = std::fmax(worst, std::fabs(m.coeff[i] - r) / std::fmax(std::fabs(r), 1e-300));
    }
    if (cf) fclose(cf);
    printf("largest relative difference from R's coefficients: %.2g\n", worst);
    clear_model(&m);
    destroy_dataset(d);
    return worst < 1e-8 ? 0 : 1;
}

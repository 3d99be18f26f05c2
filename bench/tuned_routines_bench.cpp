// The two hand-tuned header routines on their own, over the lists of the
// 10 000-band header: splitting and counting a wavelength list, and writing
// the wavelengths in the ten-digit general form. The same file is built into
// each benchmark program whose library has a tuned routine replaced by its
// plain way, so the table can set the two side by side.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "header/header_text.h"
#include "header/number_forms.h"

namespace varnholt::bench {
namespace {

constexpr int kBands = 10000;

// The wavelengths of the generated image header, and their list as the
// reader sees it: the entry's lines joined, braces and outer blanks removed.
const std::vector<double>& Wavelengths() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    for (int i = 0; i < kBands; ++i) v.push_back(400.0 + 0.01 * i);
    return v;
  }();
  return values;
}

const std::string& WavelengthList() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < kBands; ++i) {
      if (i > 0) t += ", ";
      t += std::to_string(400.0 + 0.01 * i);
    }
    return t;
  }();
  return text;
}

void ListSplit(benchmark::State& state) {
  const std::string_view text = WavelengthList();
  for (auto _ : state) {
    std::size_t items = CountListItems(text);
    ForEachListItem(text, [&](std::string_view item) { items += item.size(); });
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * kBands);
}
BENCHMARK(ListSplit)->Name("tuned/list_split")->Unit(benchmark::kMicrosecond);

void TenDigits(benchmark::State& state) {
  std::string out;
  out.reserve(Wavelengths().size() * kMaxGeneralForm);
  for (auto _ : state) {
    out.clear();
    for (const double value : Wavelengths()) AppendGeneralForm(out, value);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBands);
}
BENCHMARK(TenDigits)->Name("tuned/ten_digits")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnholt::bench

/*
 * Keeps the transmit band edges. builtIn copies the static band-plan rows, region adjusts 40 m and
 * 80 m for an IARU region, and applyFile reads an edge file onto a copy that replaces the plan
 * only when every line and the overlap check pass. putInForce publishes a plan through an atomic
 * pointer to a copy that is kept for the run, so references from transmitPlan stay valid on any
 * thread. outsideBandText and nearestEdgeText compare a frequency with the plan in force in whole
 * hertz, and word the edge crossed with that edge's origin.
 */
#include "core/BandPlan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/FrequencyText.h"

namespace zarrikon {

namespace {

// The highest edge an edge file may give.
constexpr double transmitHighestKHz = 30000.0;

// A whole-kHz edge text of the built-in plan as a number.
double kHzOf(std::string_view text) { return strictNumber(text).value_or(0.0); }

// The middle the band-edge preset MID sends: halfway between the edges, to
// the whole hertz. The built-in plan's middles are exactly that.
std::string middleText(double lowerKHz, double upperKHz) {
  // (lower + upper) * 500 is the middle in hertz; rounding and dividing by 1000 gives kHz to the
  // whole hertz, so 7000 and 7300 give 7150.
  return plainText(std::round((lowerKHz + upperKHz) * 500.0) / 1000.0);
}

void setEdges(TransmitBand& band, double lowerKHz, double upperKHz, const std::string& origin) {
  // Only an edge that changes gets new text and origin, so an edge a file repeats keeps the origin
  // it had, such as "in Region 1".
  if (lowerKHz != band.lowerKHz) {
    band.lowerKHz = lowerKHz;
    band.lowerText = plainText(lowerKHz);
    band.lowerOrigin = origin;
  }
  if (upperKHz != band.upperKHz) {
    band.upperKHz = upperKHz;
    band.upperText = plainText(upperKHz);
    band.upperOrigin = origin;
  }
  // The middle is recomputed either way, from the edges as they now stand.
  band.middleText = middleText(band.lowerKHz, band.upperKHz);
}

// Splits a line at blanks and tabs.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    // Carriage returns count as blanks, so lines with CRLF ends split the same.
    const std::size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// A piece of a bad word short enough to quote: its start and its length.
std::string quoted(std::string_view word) {
  constexpr std::size_t shown = 24;
  // Words of up to 24 characters are quoted whole; a longer one shows its first 24 and its length,
  // which keeps the message short.
  if (word.size() <= shown) return "\"" + std::string(word) + "\"";
  return "\"" + std::string(word.substr(0, shown)) + "...\" (" + std::to_string(word.size()) +
         " characters)";
}

std::string rangeText(double lowerKHz, double upperKHz) {
  return plainText(lowerKHz) + "-" + plainText(upperKHz) + " kHz";
}

// Plans once in force stay alive for the run: a band's origin text read by
// another thread stays valid however late it is read.
std::mutex keptLock;
// Plans put in force are heap copies appended here and never removed, so a pointer published by
// putInForce stays valid.
std::vector<std::unique_ptr<const TransmitPlan>>& keptPlans() {
  static std::vector<std::unique_ptr<const TransmitPlan>> kept;
  return kept;
}
const TransmitPlan* builtInPlan() {
  static const TransmitPlan plan = TransmitPlan::builtIn();
  return &plan;
}
std::atomic<const TransmitPlan*>& planInForce() {
  // Until putInForce runs, the built-in plan, a function-local static that lives for the run, is
  // in force.
  static std::atomic<const TransmitPlan*> plan{builtInPlan()};
  return plan;
}

}  // namespace

TransmitPlan TransmitPlan::builtIn() {
  TransmitPlan plan;
  // The plan's bands follow the bandPlan rows one for one, by index.
  for (std::size_t i = 0; i < bandPlan.size(); ++i) {
    const BandPlanRow& row = bandPlan[i];
    TransmitBand& band = plan.bands_[i];
    band.metres = row.row.band;
    band.lowerKHz = kHzOf(row.lowerEdge);
    band.upperKHz = kHzOf(row.upperEdge);
    // Texts are copied as the rows give them, not rebuilt from the numbers; origins are not set
    // here.
    band.lowerText = row.lowerEdge;
    band.middleText = row.middle;
    band.upperText = row.upperEdge;
  }
  return plan;
}

// The ITU Radio Regulations' allocations as the IARU regions' band plans
// use them (docs/operator.md cites the documents). 30, 20 and 17 m are the
// same in all three regions; 40 m ends at 7200 kHz outside the Americas and
// 80 m at 3800 kHz in Region 1 and 3900 kHz in Region 3.
std::optional<TransmitPlan> TransmitPlan::region(int number) {
  // Only regions 1 to 3 give a plan; any other number gives none.
  if (number < 1 || number > 3) return std::nullopt;
  TransmitPlan plan = builtIn();
  plan.region_ = number;
  plan.chosen_ = true;
  plan.name_ = "Region " + std::to_string(number);
  const std::string origin = "in " + plan.name_;
  for (TransmitBand& band : plan.bands_) {
    band.lowerOrigin = origin;
    band.upperOrigin = origin;
    // Region 2 keeps the built-in edges and only gains the origin.
    if (number == 2) continue;
    if (band.metres == 40) setEdges(band, 7000.0, 7200.0, origin);
    // Region 1 gives 3500-3800 kHz and Region 3 gives 3500-3900 kHz.
    if (band.metres == 80) setEdges(band, 3500.0, number == 1 ? 3800.0 : 3900.0, origin);
  }
  return plan;
}

const TransmitBand* TransmitPlan::band(int metres) const {
  for (const TransmitBand& band : bands_) {
    if (band.metres == metres) return &band;
  }
  return nullptr;
}

TransmitPlan::FileResult TransmitPlan::applyFile(std::string_view text, std::string_view fileName) {
  FileResult result;
  // All edits go to a copy and *this changes only at the end, so a refused file leaves the plan as
  // it was.
  TransmitPlan changed = *this;
  // A plan without a name is called Region 2 in messages, and takes that name at the end.
  const std::string planName = name_.empty() ? std::string("Region 2") : name_;
  std::array<int, bandPlan.size()> givenOn{};
  int lineNumber = 0;
  std::size_t at = 0;
  // The <= lets text that ends without a newline yield its last line. The breaks at end ==
  // text.size() end the loop after the last line, blank or not, and an empty text ends at once.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    const auto words = wordsOf(line);
    if (words.empty() || words[0].starts_with('#')) {
      if (end == text.size()) break;
      continue;
    }
    const std::string where = std::string(fileName) + " line " + std::to_string(lineNumber);
    // Each refusal clears the warnings gathered so far, so a refused file reports only its error.
    auto refuse = [&](const std::string& why) {
      result.error = where + ": " + why;
      result.warnings.clear();
      return result;
    };
    if (words.size() < 3 || words.size() > 4) {
      return refuse("expected <band in metres> <lower kHz> <upper kHz> [widen], found " +
                    std::to_string(words.size()) + " words");
    }
    const auto metres = strictNumber(words[0]);
    TransmitBand* band = nullptr;
    std::size_t index = 0;
    // The band is found by its number in metres; a word that is not a number matches no band.
    for (std::size_t i = 0; i < changed.bands_.size(); ++i) {
      if (metres && changed.bands_[i].metres == *metres) {
        band = &changed.bands_[i];
        index = i;
      }
    }
    if (band == nullptr) return refuse(quoted(words[0]) + " is not a band (17, 20, 30, 40, 80)");
    // givenOn holds the line each band was first given on, 0 for a band not given; the overlap
    // check below tests only the bands given.
    if (givenOn[index] != 0) {
      return refuse(std::to_string(band->metres) + " m is given twice (first on line " +
                    std::to_string(givenOn[index]) + ")");
    }
    givenOn[index] = lineNumber;
    const auto lower = strictNumber(words[1]);
    const auto upper = strictNumber(words[2]);
    for (const auto& [value, word] : {std::pair{lower, words[1]}, std::pair{upper, words[2]}}) {
      // Both edges must be finite numbers from 0 to 30000 kHz that land on a whole hertz; the
      // first bad one is named.
      if (!value || !std::isfinite(*value) || *value < 0.0 || *value > transmitHighestKHz ||
          !resolvesToWholeHertz(*value)) {
        return refuse(quoted(word) + " is not a frequency in kHz (0-30000, whole hertz)");
      }
    }
    // Written as !(lower < upper), so equal edges are refused too.
    if (!(*lower < *upper)) {
      return refuse("the lower edge " + plainText(*lower) + " kHz is not below the upper " +
                    plainText(*upper) + " kHz");
    }
    const bool widen = words.size() == 4;
    if (widen && words[3] != "widen") {
      return refuse(quoted(words[3]) + " is not the word widen");
    }
    // Widening is judged against this plan's edges before the file, not against the copy being
    // edited.
    const TransmitBand& before = bands_[index];
    const bool wider = *lower < before.lowerKHz || *upper > before.upperKHz;
    // Going past either edge needs the word widen and narrowing needs none; widen on a band that
    // stays inside is accepted without a warning.
    if (wider && !widen) {
      return refuse(std::to_string(band->metres) + " m " + rangeText(*lower, *upper) +
                    " goes beyond " + planName + "'s " +
                    rangeText(before.lowerKHz, before.upperKHz) +
                    "; a special permit writes widen at the end of the line");
    }
    if (wider) {
      result.warnings.push_back(where + ": " + std::to_string(band->metres) + " m widened to " +
                                rangeText(*lower, *upper) + " beyond " + planName + "'s " +
                                rangeText(before.lowerKHz, before.upperKHz) +
                                " (a special permit): make sure yours allows it");
    }
    setEdges(*band, *lower, *upper, "in " + where);
    if (end == text.size()) break;
  }
  // Widened bands must not reach into each other: a frequency is in one band.
  for (std::size_t i = 0; i < changed.bands_.size(); ++i) {
    for (std::size_t j = 0; j < changed.bands_.size(); ++j) {
      const TransmitBand& a = changed.bands_[i];
      const TransmitBand& b = changed.bands_[j];
      // Bands that touch also count as reaching: 40 m given as 7000-7300 meets a band starting at
      // 7300. Only bands the file gave are tested as a, against every other band.
      if (i == j || givenOn[i] == 0 || a.lowerKHz > b.upperKHz || a.upperKHz < b.lowerKHz) continue;
      result.error = std::string(fileName) + " line " + std::to_string(givenOn[i]) + ": " +
                     std::to_string(a.metres) + " m " + rangeText(a.lowerKHz, a.upperKHz) +
                     " reaches into " + std::to_string(b.metres) + " m";
      result.warnings.clear();
      return result;
    }
  }
  // chosen_ is set even when the file held only comments or blank lines.
  changed.chosen_ = true;
  if (changed.name_.empty()) changed.name_ = planName;
  // A plan with no region yet takes 2, matching the name given it above.
  if (changed.region_ == 0) changed.region_ = 2;
  *this = std::move(changed);
  return result;
}

// The acquire load pairs with the release store in putInForce, so a reader sees the plan fully
// built.
const TransmitPlan& transmitPlan() { return *planInForce().load(std::memory_order_acquire); }

void putInForce(TransmitPlan plan) {
  const std::lock_guard hold(keptLock);
  // The plan is appended under keptLock; the store then switches readers over while the earlier
  // plans stay alive.
  keptPlans().push_back(std::make_unique<const TransmitPlan>(std::move(plan)));
  planInForce().store(keptPlans().back().get(), std::memory_order_release);
}

namespace {

// "40 m ends at 7200 kHz in Region 1" for a frequency past one of the band's
// edges; nothing inside it or when the edge's origin is not told.
std::optional<std::string> edgeWords(const TransmitBand& band, double hz) {
  // Edges are compared in whole hertz, like hz. A frequency below the lower edge names the lower
  // origin, and any other names the upper.
  const bool below = hz < std::round(band.lowerKHz * 1000.0);
  const std::string& origin = below ? band.lowerOrigin : band.upperOrigin;
  if (origin.empty()) return std::nullopt;
  return std::to_string(band.metres) + " m " + (below ? "starts" : "ends") + " at " +
         plainText(below ? band.lowerKHz : band.upperKHz) + " kHz " + origin;
}

bool inside(const TransmitBand& band, double hz) {
  return hz >= std::round(band.lowerKHz * 1000.0) && hz <= std::round(band.upperKHz * 1000.0);
}

}  // namespace

std::optional<std::string> outsideBandText(int metres, double kHz) {
  // A band the plan lacks gives no text.
  const TransmitBand* band = transmitPlan().band(metres);
  if (band == nullptr) return std::nullopt;
  // In whole hertz, as the commands reckon: a knob step of 10 Hz from
  // 7199.99 lands on the edge, not a rounding error past it.
  const double hz = std::round(kHz * 1000.0);
  // A frequency exactly on an edge counts as inside.
  if (inside(*band, hz)) return std::nullopt;
  std::string text = "transmitter: " + plainText(kHz) + " kHz is outside " +
                     std::to_string(metres) + " m (" + rangeText(band->lowerKHz, band->upperKHz) +
                     ")";
  // The edge's wording is added only when that edge has an origin.
  if (const auto edge = edgeWords(*band, hz)) text += "; " + *edge;
  return text;
}

std::optional<std::string> nearestEdgeText(double kHz) {
  const double hz = std::round(kHz * 1000.0);
  const TransmitBand* nearest = nullptr;
  double distance = 0.0;
  for (const TransmitBand& band : transmitPlan().bands()) {
    // A frequency inside any band gives nothing, even when it lies near another band's edge.
    if (inside(band, hz)) return std::nullopt;
    // Distance is taken in kHz to the nearer edge of each band. On a tie the earlier band in plan
    // order wins, since only a strictly smaller distance replaces it.
    const double away = std::min(std::abs(kHz - band.lowerKHz), std::abs(kHz - band.upperKHz));
    if (nearest == nullptr || away < distance) {
      nearest = &band;
      distance = away;
    }
  }
  // Only a plan with no bands leaves nearest empty.
  if (nearest == nullptr) return std::nullopt;
  // Words the nearest band's edge on the frequency's side, when that edge has an origin.
  return edgeWords(*nearest, hz);
}

}  // namespace zarrikon

#include "net/FlrigMethods.h"

#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "core/RadioState.h"

namespace zarrikon::flrig {

namespace {

using remote::Commands;
using remote::Side;

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Values in flrig's form: a string bare inside <value>.
std::string text(std::string_view s) { return "<value>" + escaped(s) + "</value>"; }
std::string i4(int n) { return "<value><i4>" + std::to_string(n) + "</i4></value>"; }
std::string array(const std::vector<std::string>& values) {
  std::string out = "<value><array><data>";
  for (const std::string& v : values) out += v;
  return out + "</data></array></value>";
}

std::string responseBody(const std::string& value) {
  return "<?xml version=\"1.0\"?>\n<methodResponse><params><param>\n\t" + value +
         "</param></params></methodResponse>\n";
}

// What a method comes to: a value, or a fault's text.
struct Result {
  std::string value;
  std::optional<std::string> fault;
};

Result ok(std::string value) { return {std::move(value), std::nullopt}; }

// A refusal holds the word "unknown": hamlib's FLRig backend reads a fault
// without it as success for a set, and with it reports "not available", the
// nearest it has to "refused"; fldigi and the others show the text.
Result refusal(const Call& call, const remote::Outcome& outcome) {
  return {
      {},
      call.method + ": refused, " + outcome.reason + " (unknown to this radio, nothing changed)"};
}

Result done(const Call& call, const remote::Outcome& outcome, std::string value = text("")) {
  if (!outcome.ok()) return refusal(call, outcome);
  return ok(std::move(value));
}

Result badParam(const Call& call, std::string_view want) {
  return {{}, call.method + ": unknown parameter, wants " + std::string(want)};
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

Result frequencyOf(const Commands& commands, Side side) {
  const auto kHz = commands.frequencyKHz(side);
  if (!kHz) return {{}, "no frequency yet: unknown"};
  return ok(text(std::to_string(std::llround(*kHz * 1000.0))));
}

Result setFrequency(Commands& commands, const Call& call, std::optional<Side> side,
                    std::string value) {
  if (call.params.empty()) return badParam(call, "a frequency in Hz");
  const auto hertz = numberOf(call.params.front());
  if (!hertz) return badParam(call, "a frequency in Hz");
  return done(call, commands.setFrequency(side.value_or(commands.selectedSide()), *hertz),
              std::move(value));
}

Result setMode(Commands& commands, const Call& call) {
  if (call.params.empty()) return badParam(call, "CW or RTTY");
  const remote::Outcome outcome = commands.setMode(trimmed(call.params.front().text));
  // A mode the radio lacks is answered as flrig answers it, with an empty
  // value and the mode unchanged: hamlib's FLRig backend sends "ERROR" for a
  // mode it cannot map (USB from WSJT-X), on every band change, and takes
  // a fault for a failure its client reports.
  if (outcome.refusal == remote::Refusal::badValue) return ok(text(""));
  return done(call, outcome);
}

// A switch a client sends as 0/1, true/false or a number.
std::optional<bool> switchOf(const Param& param) {
  const std::string t = trimmed(param.text);
  if (t == "true" || (param.type == Param::Type::boolean && t == "1")) return true;
  if (t == "false" || (param.type == Param::Type::boolean && t == "0")) return false;
  const auto n = numberOf(param);
  if (!n) return std::nullopt;
  return *n != 0.0;
}

using Method = std::function<Result(Commands&, const Call&, std::string_view)>;

const std::vector<std::pair<std::string_view, Method>>& table() {
  static const std::vector<std::pair<std::string_view, Method>> methods = {
      {"system.listMethods",
       [](Commands&, const Call&, std::string_view) {
         std::vector<std::string> names;
         for (const std::string_view name : methodNames()) names.push_back(text(name));
         return ok(array(names));
       }},
      {"main.get_version",
       [](Commands&, const Call&, std::string_view version) { return ok(text(version)); }},
      {"rig.get_xcvr",
       [](Commands&, const Call&, std::string_view) { return ok(text("ZARRIKON")); }},
      {"rig.get_vfo",
       [](Commands& c, const Call&, std::string_view) { return frequencyOf(c, c.selectedSide()); }},
      {"rig.get_vfoA",
       [](Commands& c, const Call&, std::string_view) { return frequencyOf(c, Side::receiver); }},
      {"rig.get_vfoB", [](Commands& c, const Call&,
                          std::string_view) { return frequencyOf(c, Side::transmitter); }},
      {"rig.set_vfo",
       [](Commands& c, const Call& call, std::string_view) {
         return setFrequency(c, call, std::nullopt, text(""));
       }},
      {"rig.set_vfoA",
       [](Commands& c, const Call& call, std::string_view) {
         return setFrequency(c, call, Side::receiver, text(""));
       }},
      {"rig.set_vfoB",
       [](Commands& c, const Call& call, std::string_view) {
         return setFrequency(c, call, Side::transmitter, text(""));
       }},
      {"rig.set_frequency",
       [](Commands& c, const Call& call, std::string_view) {
         return setFrequency(c, call, std::nullopt, i4(1));
       }},
      {"main.set_frequency",
       [](Commands& c, const Call& call, std::string_view) {
         return setFrequency(c, call, std::nullopt, i4(1));
       }},
      {"rig.get_AB",
       [](Commands& c, const Call&, std::string_view) {
         return ok(text(c.selectedSide() == Side::receiver ? "A" : "B"));
       }},
      {"rig.set_AB",
       [](Commands& c, const Call& call, std::string_view) {
         const std::string side = call.params.empty() ? "" : trimmed(call.params.front().text);
         if (side != "A" && side != "B") return badParam(call, "A or B");
         // Every set is refused to a read-only client, this one too.
         if (const remote::Outcome refused = c.refuseChange(); !refused.ok()) {
           return refusal(call, refused);
         }
         c.selectSide(side == "A" ? Side::receiver : Side::transmitter);
         return ok(text(""));
       }},
      {"rig.get_mode",
       [](Commands& c, const Call&, std::string_view) { return ok(text(c.modeName())); }},
      {"rig.get_modeA",
       [](Commands& c, const Call&, std::string_view) { return ok(text(c.modeName())); }},
      {"rig.get_modeB",
       [](Commands& c, const Call&, std::string_view) { return ok(text(c.modeName())); }},
      {"rig.get_modes",
       [](Commands&, const Call&, std::string_view) {
         return ok(array({text(modeNameCw), text(modeNameRtty)}));
       }},
      {"rig.set_mode",
       [](Commands& c, const Call& call, std::string_view) { return setMode(c, call); }},
      {"rig.set_modeA",
       [](Commands& c, const Call& call, std::string_view) { return setMode(c, call); }},
      {"rig.set_modeB",
       [](Commands& c, const Call& call, std::string_view) { return setMode(c, call); }},
      {"rig.get_split",
       [](Commands& c, const Call&, std::string_view) { return ok(i4(c.splitOn() ? 1 : 0)); }},
      {"rig.set_split",
       [](Commands& c, const Call& call, std::string_view) {
         const auto on = call.params.empty() ? std::nullopt : switchOf(call.params.front());
         if (!on) return badParam(call, "0 or 1");
         return done(call, c.setSplit(*on));
       }},
      {"rig.get_ptt",
       [](Commands& c, const Call&, std::string_view) { return ok(i4(c.keyDown() ? 1 : 0)); }},
      {"rig.set_ptt",
       [](Commands& c, const Call& call, std::string_view) {
         const auto on = call.params.empty() ? std::nullopt : switchOf(call.params.front());
         if (!on) return badParam(call, "0 or 1");
         return done(call, c.setPtt(*on));
       }},
      // What flrig answers for a rig without these controls.
      {"rig.get_bw",
       [](Commands&, const Call&, std::string_view) {
         return ok(array({text("NONE"), text("")}));
       }},
      {"rig.get_bws",
       [](Commands&, const Call&, std::string_view) {
         return ok(array({array({text("Bandwidth"), text("NONE")})}));
       }},
      // RTTY keyed by frequency shift sits on the lower sideband, CW on the upper.
      {"rig.get_sideband",
       [](Commands& c, const Call&, std::string_view) {
         return ok(text(c.modeName() == modeNameRtty ? "L" : "U"));
       }},
      {"rig.get_smeter", [](Commands&, const Call&, std::string_view) { return ok(text("0")); }},
      {"rig.get_pwrmeter", [](Commands&, const Call&, std::string_view) { return ok(text("0")); }},
      {"rig.get_notch", [](Commands&, const Call&, std::string_view) { return ok(i4(0)); }},
      // flrig's own keyer speed at its default: fldigi copies this number into
      // its CW speed on every poll, so it must be a speed, never 0.
      {"rig.cwio_get_wpm", [](Commands&, const Call&, std::string_view) { return ok(i4(20)); }},
  };
  return methods;
}

// The body with the processing instructions of its prolog left out, but for
// the XML declaration. hamlib writes one, <?clientid="hamlib(N)"?>, that is
// not well-formed (no space after its target), and an XML parser rightly
// stops at it; a prolog's instructions mean nothing to a call.
std::string withoutPrologInstructions(std::string_view body) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = body.find('<', at);
    if (open == std::string_view::npos || body.substr(open, 2) != "<?") break;
    const std::size_t close = body.find("?>", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view instruction = body.substr(open, close + 2 - open);
    out.append(body.substr(at, open - at));
    if (open == 0 && instruction.substr(0, 6) == "<?xml ") out.append(instruction);
    at = close + 2;
  }
  out.append(body.substr(at));
  return out;
}

}  // namespace

const std::vector<std::string_view>& methodNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const auto& [name, method] : table()) all.push_back(name);
    return all;
  }();
  return names;
}

std::optional<double> numberOf(const Param& param) {
  // A boolean is no number: a frequency of "1" would be 1 Hz.
  if (param.type == Param::Type::other || param.type == Param::Type::boolean) return std::nullopt;
  const std::string t = trimmed(param.text);
  if (t.empty()) return std::nullopt;
  const char* first = t.data() + (t.front() == '+' ? 1 : 0);
  double value = 0.0;
  const auto [end, error] = std::from_chars(first, t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  if (param.type == Param::Type::integer && value != std::trunc(value)) return std::nullopt;
  return value;
}

std::string faultBody(std::string_view message) {
  return "<?xml version=\"1.0\"?>\n<methodResponse><fault>\n\t<value><struct>"
         "<member><name>faultCode</name><value><i4>-1</i4></value></member>"
         "<member><name>faultString</name>" +
         text(message) + "</member></struct></value>\n</fault></methodResponse>\n";
}

std::string answer(Commands& commands, const Call& call, std::string_view version) {
  for (const auto& [name, method] : table()) {
    if (name != call.method) continue;
    const Result result = method(commands, call, version);
    return result.fault ? faultBody(*result.fault) : responseBody(result.value);
  }
  return faultBody(call.method + ": unknown method name");
}

std::optional<Call> parseCall(std::string_view body, std::string& error) {
  const std::string kept = withoutPrologInstructions(body);
  QXmlStreamReader xml(QByteArray(kept.data(), static_cast<qsizetype>(kept.size())));
  Call call;
  bool sawName = false;
  // The path of elements open now, from methodCall down.
  std::vector<QString> path;
  std::optional<Param> value;  // the <value> being read
  bool typed = false;          // it has a type element
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QString name = xml.name().toString();
      if (path.empty() && name != QLatin1String("methodCall")) {
        error = "not a methodCall";
        return std::nullopt;
      }
      path.push_back(name);
      if (name == QLatin1String("methodName") && path.size() == 2) {
        call.method = xml.readElementText().trimmed().toStdString();
        sawName = true;
        path.pop_back();
      } else if (name == QLatin1String("value") && path.size() == 4 &&
                 path[1] == QLatin1String("params") && path[2] == QLatin1String("param")) {
        value = Param{};
        typed = false;
      } else if (value && path.size() == 5) {
        Param::Type type = Param::Type::other;
        if (name == QLatin1String("string")) type = Param::Type::string;
        if (name == QLatin1String("i4") || name == QLatin1String("int")) {
          type = Param::Type::integer;
        }
        if (name == QLatin1String("double")) type = Param::Type::real;
        if (name == QLatin1String("boolean")) type = Param::Type::boolean;
        value->type = type;
        typed = true;
        if (type != Param::Type::other) {
          value->text = xml.readElementText().toStdString();
          path.pop_back();
        } else {
          // An array or a struct: kept as "other", its content skipped.
          xml.skipCurrentElement();
          path.pop_back();
        }
      }
    } else if (token == QXmlStreamReader::Characters && value && !typed && path.size() == 4) {
      // A value without a type element is a string.
      value->text += xml.text().toString().toStdString();
    } else if (token == QXmlStreamReader::EndElement) {
      if (value && path.size() == 4) {
        call.params.push_back(*value);
        value.reset();
      }
      if (!path.empty()) path.pop_back();
    }
  }
  if (xml.hasError()) {
    error = "not well-formed XML: " + xml.errorString().toStdString();
    return std::nullopt;
  }
  if (!sawName || call.method.empty()) {
    error = "no methodName";
    return std::nullopt;
  }
  return call;
}

}  // namespace zarrikon::flrig

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/RadioCommands.h"

namespace zarrikon::flrig {

// flrig's XML-RPC methods on the network command layer: a call parsed from a
// request body, and the answer body in flrig's own byte form (strings bare,
// <i4>, <double>, arrays), ending with a newline, as its clients read it.

// A parameter as it came: its XML-RPC type and its text.
struct Param {
  enum class Type { string, integer, real, boolean, other };
  Type type = Type::string;
  std::string text;
};

struct Call {
  std::string method;
  std::vector<Param> params;
};

// The call in a methodCall body; nothing, and why in `error`, when the body is
// not one. Processing instructions (hamlib's clientid) are skipped.
std::optional<Call> parseCall(std::string_view body, std::string& error);

// The answer to a call: a value or a fault. Unknown methods answer flrig's
// "<name>: unknown method name". The caller holds the model's lock.
std::string answer(remote::Commands& commands, const Call& call, std::string_view version);

// A fault body.
std::string faultBody(std::string_view text);

// Every method answered, in the order system.listMethods gives them.
const std::vector<std::string_view>& methodNames();

// A number a client sent as <double>, <i4>/<int> or a numeric string
// (exponent form too); nothing for anything else.
std::optional<double> numberOf(const Param& param);

}  // namespace zarrikon::flrig

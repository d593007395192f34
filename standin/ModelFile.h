#pragma once
// Reading a model from its JSON form (the format is documented in standin/README.md).

#include <memory>
#include <string>
#include <string_view>

#include "Model.h"

namespace standin {

// Both throw Failure with Code::ModelFile and a message naming the origin ("model file '<path>'"
// or "model text") and the fault: the JSON line and column, or the node and key at fault.
std::unique_ptr<Model> loadModelFile(const std::string& path);
std::unique_ptr<Model> loadModelText(const std::string& json, const std::string& origin);

// The path a project command names: the command without surrounding blanks; a blank command fails
// with Code::ModelFile.
std::string modelPathOfCommand(std::wstring_view commandLine);

}  // namespace standin

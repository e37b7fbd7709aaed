// archiveinfo FILE...: the archive records of form descriptions as readable text. A scene
// object's BehavioursData (its behaviours, a physics behaviour's manager and elements) and a
// physics dummy's ODEElementsData (its elements) are stored as bytes { ... }; each is read as the
// engine reads it, through the classes it names, and printed with where it stands:
//
//   game/Unit1.form:33: dummyNave.BehavioursData, 98 bytes, 1 behaviour
//     TGLODEDynamicBehaviour, manager "OdeMan", 1 element
//       TODEElementBox "Box": 1 x 1 x 1, density 1, position (0, 0, 0), direction (0, 0, 1), up (0, 1, 0)
//
// A record that does not read is named with its place and the cause, and the others are still
// printed. Exit status 1 when a file or a record cannot be read, 2 for a wrong command line.

#include "ToolMain.h"

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Scene/DummyCube.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

const char Usage[] = "usage: archiveinfo FILE...\n";

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Triple(const TCoordinates &coordinates) {
  const TVector v = coordinates.AsVector();
  return "(" + Number(v.X) + ", " + Number(v.Y) + ", " + Number(v.Z) + ")";
}

std::string Count(int count, const char *what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string ElementText(const TODEBaseElement &element) {
  std::string text = element.ClassName() + " \"" + element.Name() + "\": ";
  if (const auto *box = dynamic_cast<const TODEElementBox *>(&element))
    text += Number(box->BoxWidth()) + " x " + Number(box->BoxHeight()) + " x " + Number(box->BoxDepth());
  else if (const auto *sphere = dynamic_cast<const TODEElementSphere *>(&element))
    text += "radius " + Number(sphere->Radius());
  else if (const auto *capsule = dynamic_cast<const TODEElementCapsule *>(&element))
    text += "radius " + Number(capsule->Radius()) + ", length " + Number(capsule->Length());
  return text + ", density " + Number(element.Density()) + ", position " + Triple(element.Position()) +
         ", direction " + Triple(element.Direction()) + ", up " + Triple(element.Up());
}

void PrintElements(const TODEElements &elements, const char *indent) {
  for (int i = 0; i < elements.Count(); ++i)
    std::printf("%s%s\n", indent, ElementText(*elements.Element(i)).c_str());
}

// The record of one assignment, read into an object of the kind that stores it.
void PrintRecord(const std::string &place, const std::string &objectName, const TFormNode::TAssignment &assignment) {
  const std::vector<std::uint8_t> &bytes = assignment.Value.AsBytes();
  const std::string head = place + ":" + std::to_string(assignment.Line) + ": " + objectName + "." +
                           assignment.Property + ", " + Count(static_cast<int>(bytes.size()), "byte");
  if (assignment.Property == "BehavioursData") {
    TGLDummyCube object(nullptr);
    object.SetBehavioursData(bytes);
    const TBehaviours &behaviours = object.Behaviours();
    std::printf("%s, %s\n", head.c_str(), Count(behaviours.Count(), "behaviour").c_str());
    for (int i = 0; i < behaviours.Count(); ++i) {
      TArchiveItem *item = behaviours.Items(i);
      std::string line = "  " + item->ClassName();
      if (const auto *physics = dynamic_cast<const TGLODEBaseBehaviour *>(item))
        line += ", manager \"" + physics->ManagerName() + "\"";
      auto *dynamic = dynamic_cast<TGLODEDynamicBehaviour *>(item);
      if (dynamic)
        line += ", " + Count(dynamic->Elements().Count(), "element");
      std::printf("%s\n", line.c_str());
      if (dynamic)
        PrintElements(dynamic->Elements(), "    ");
    }
  } else {
    TGLODEDummy object(nullptr);
    object.SetODEElementsData(bytes);
    std::printf("%s, %s\n", head.c_str(), Count(object.Elements().Count(), "element").c_str());
    PrintElements(object.Elements(), "  ");
  }
}

// Prints the records below node; answers whether each of them read.
bool PrintRecords(const std::string &place, const TFormNode &node) {
  bool good = true;
  for (const TFormNode::TAssignment &assignment : node.Assignments) {
    if (assignment.Property != "BehavioursData" && assignment.Property != "ODEElementsData")
      continue;
    try {
      PrintRecord(place, node.Name, assignment);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "archiveinfo: %s:%d: %s.%s: %s\n", place.c_str(), assignment.Line, node.Name.c_str(),
                   assignment.Property.c_str(), e.what());
      good = false;
    }
  }
  for (const auto &child : node.Children)
    good = PrintRecords(place, *child) && good;
  return good;
}

bool PrintFile(const std::string &path) {
  try {
    TFileStream stream(path, fmOpenRead);
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(text.data(), stream.Size());
    // Pictures and other files a description names are not needed to read its records.
    const auto noFiles = [](const std::string &) { return std::vector<std::uint8_t>(); };
    const std::unique_ptr<TFormNode> root = ParseFormDescription(text, path, noFiles);
    return PrintRecords(path, *root);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "archiveinfo: %s\n", e.what());
    return false;
  }
}

} // namespace

int main(int argc, char **argv) {
  return ToolMain(
      "archiveinfo", Usage,
      [&] {
        std::vector<std::string> files(argv + 1, argv + argc);
        if (files.empty())
          throw std::runtime_error("no file named");
        for (const std::string &file : files)
          if (file.starts_with("-"))
            throw std::runtime_error("unknown option " + file);
        return files;
      },
      [](const std::vector<std::string> &files) {
        RegisterPhysicsClasses();
        bool good = true;
        for (const std::string &file : files)
          good = PrintFile(file) && good;
        return good ? 0 : 1;
      });
}

#pragma once

#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/FormValue.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace driftfield {

/// An error in a form description: the message starts with "<source>:<line>: ".
class EFormError : public Exception {
public:
  EFormError(const std::string &source, int line, const std::string &cause)
      : Exception(source + ":" + std::to_string(line) + ": " + cause), line_(line) {}
  int Line() const { return line_; }

private:
  int line_;
};

/// The form description is text of our own:
///
/// ~~~
///   # a comment, to the end of the line
///   Form1 : TForm1 {
///     Caption = "Form1"                        a string ("\"", "\\", "\n", "\t", "\xHH")
///     Left = 192                               a number (also -0.5, 1e3, 0xF0F0F0)
///     OnCreate = FormCreate                    a name: true/false, a constant, a component, a method
///     viewer : TGLViewer { Camera = camera }   a nested component: name, class, its settings
///     Scene1 : TScene {
///       dummyNave : TGLDummyCube {
///         Position = (0, 0, -3)                a tuple of numbers
///         BehavioursData = bytes { 02 01 06 }  bytes in hexadecimal
///       }
///     }
///     matLib : TGLMaterialLibrary {
///       LibMaterial : TGLLibMaterial { Material.Texture.Image = file "ground.jpg" }
///     }
///   }
/// ~~~
///
/// A set is written [a, b]. A file value names bytes that the program carries (the
/// resources handed to the reader).
struct TFormNode {
  struct TAssignment {
    std::string Property;
    TFormValue Value;
    int Line = 0;
  };
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<TAssignment> Assignments;
  std::vector<std::unique_ptr<TFormNode>> Children;
};

/// Answers the bytes of a file named in the description; raises an Exception when it has none.
using TFormResources = std::function<std::vector<std::uint8_t>(const std::string &name)>;

/// Parses a description; EFormError names the line of the first fault.
std::unique_ptr<TFormNode> ParseFormDescription(const std::string &text, const std::string &sourceName,
                                                const TFormResources &resources);

/// Reads a description into root, whose class must be the one the description names: creates
/// every nested component through its parent's published child factory (by class name),
/// names it and sets its properties in order; then sets the properties that name other
/// components or the form's methods; stores the components in the form's published fields;
/// then runs the after-load step: Loaded of every component that is not a scene object (in
/// the order they were made, root last), then Loaded of every scene object in tree order
/// (which runs their behaviours' after-load steps). Errors are EFormError naming the line;
/// what was made before the error stays with its owner.
void ReadFormDescription(TComponent &root, const std::string &text, const std::string &sourceName,
                         const TFormResources &resources);

/// The resources the program carries (see EmbeddedResources.h).
TFormResources EmbeddedFormResources();

} // namespace driftfield

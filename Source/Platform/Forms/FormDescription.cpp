/*
 * Turns the text of a form description into live components in two stages. A tokenizer feeds a
 * recursive parser with one token of lookahead, which builds a tree of nodes; a loader then walks
 * that tree, makes the components and calls their published setters. Deferred assignments wait
 * until the whole tree has been made, after which fields of the root are stored and the Loaded
 * calls run. Errors from parsing, factories, setters and Loaded are reported as EFormError with
 * the source name and a line.
 */
#include <driftfield/Platform/Forms/FormDescription.h>

#include <driftfield/Platform/Core/EmbeddedResources.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

namespace driftfield {

namespace {

// --- tokens ------------------------------------------------------------------------------

enum class TTokenKind : std::uint8_t { tkName, tkNumber, tkString, tkSymbol, tkEnd };

// A fresh token is already an end token, so Next can return it untouched when the text runs out.
// Number is meaningful only for tkNumber, while Text also keeps a number's spelling.
struct TToken {
  TTokenKind Kind = TTokenKind::tkEnd;
  std::string Text;
  double Number = 0;
  int Line = 1;
};

// Nested blocks deeper than this are refused: the reader recurses once per level.
constexpr int MaxDepth = 64;

// Keeps references to the text and the source name, so both must outlive it. The position only
// moves forward, and line_ follows it for error messages.
class TTokenizer {
public:
  TTokenizer(const std::string &text, const std::string &source) : text_(text), source_(source) {}

  // The first character alone decides the kind of token. A leading sign or dot therefore starts a
  // number, and the helper that follows judges whether the rest fits.
  TToken Next() {
    SkipBlanks();
    TToken t;
    t.Line = line_;
    if (pos_ >= text_.size())
      return t;
    const char c = text_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
      return Name(t);
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')
      return Number(t);
    if (c == '"')
      return String(t);
    if (c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == ':' ||
        c == '=') {
      t.Kind = TTokenKind::tkSymbol;
      t.Text = std::string(1, c);
      ++pos_;
      return t;
    }
    throw EFormError(source_, line_, std::string("unexpected character '") + Printable(c) + "'");
  }

  // The hexadecimal digits up to the closing brace of a bytes value.
  std::vector<std::uint8_t> HexBytes() {
    std::vector<std::uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between pairs: in "4a", 4 waits here and a completes
    // the byte as 4 * 16 + 10 = 74. Blanks are skipped before each digit, so spaces, line breaks
    // and comments may stand even inside a pair.
    int high = -1;
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size())
        throw EFormError(source_, line_, "bytes not closed with }");
      const char c = text_[pos_++];
      if (c == '}')
        break;
      const int digit = HexDigit(c);
      if (digit < 0)
        throw EFormError(source_, line_, std::string("'") + Printable(c) + "' is not a hexadecimal digit");
      if (high < 0) {
        high = digit;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
        high = -1;
      }
    }
    if (high >= 0)
      throw EFormError(source_, line_, "odd number of hexadecimal digits");
    return bytes;
  }

  int Line() const { return line_; }

private:
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  }

  static std::string Printable(char c) {
    if (std::isprint(static_cast<unsigned char>(c)))
      return std::string(1, c);
    static const char digits[] = "0123456789ABCDEF";
    // The unsigned cast matters where char is signed: a byte above 127 would otherwise give a
    // negative index into digits. A byte of value 7 is shown as \x07.
    const auto u = static_cast<unsigned char>(c);
    return std::string("\\x") + digits[u >> 4] + digits[u & 15];
  }

  // A semicolon counts as a blank, so it may separate entries but is never required.
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == ';') {
        ++pos_;
      } else if (c == '#') {
        // Stops at the line break without consuming it, so that the next turn of the outer loop
        // counts the line.
        while (pos_ < text_.size() && text_[pos_] != '\n')
          ++pos_;
      } else {
        break;
      }
    }
  }

  TToken Name(TToken t) {
    const std::size_t start = pos_;
    // Dots belong to the name, so a dotted property path arrives as one token.
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                   text_[pos_] == '_' || text_[pos_] == '.'))
      ++pos_;
    t.Kind = TTokenKind::tkName;
    t.Text = text_.substr(start, pos_ - start);
    return t;
  }

  TToken Number(TToken t) {
    const std::size_t start = pos_;
    // Letters are taken along so that "12abc" fails as one bad number instead of splitting into a
    // number and a name. A sign is accepted only at the start or after an e: "1e-5" is one token,
    // but "3-2" gives 3 and then -2.
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
            ((text_[pos_] == '-' || text_[pos_] == '+') &&
             (pos_ == start || text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E'))))
      ++pos_;
    t.Text = text_.substr(start, pos_ - start);
    const bool hex = t.Text.size() > 2 && t.Text[0] == '0' && (t.Text[1] == 'x' || t.Text[1] == 'X');
    // The conversions set errno on a range error but do not clear it on success, so an old value
    // must go first. The end pointer catches text that was only partly converted: a bare "0x"
    // stops after the 0 and is refused.
    errno = 0;
    char *end = nullptr;
    t.Number =
        hex ? static_cast<double>(std::strtoll(t.Text.c_str(), &end, 16)) : std::strtod(t.Text.c_str(), &end);
    if (end != t.Text.c_str() + t.Text.size() || errno == ERANGE)
      throw EFormError(source_, line_, "bad number " + t.Text);
    t.Kind = TTokenKind::tkNumber;
    return t;
  }

  TToken String(TToken t) {
    ++pos_;
    for (;;) {
      // The error carries the line where the string began. A line break inside a string has to be
      // written as \n.
      if (pos_ >= text_.size() || text_[pos_] == '\n')
        throw EFormError(source_, t.Line, "string not closed on its line");
      const char c = text_[pos_++];
      if (c == '"')
        break;
      if (c != '\\') {
        t.Text += c;
        continue;
      }
      if (pos_ >= text_.size())
        throw EFormError(source_, line_, "string not closed on its line");
      const char e = text_[pos_++];
      if (e == 'n') {
        t.Text += '\n';
      } else if (e == 't') {
        t.Text += '\t';
      } else if (e == '"' || e == '\\') {
        t.Text += e;
      } else if (e == 'x' && pos_ + 1 < text_.size() && HexDigit(text_[pos_]) >= 0 &&
                 HexDigit(text_[pos_ + 1]) >= 0) {
        // Exactly two digits are taken, so \x41B is the letter A followed by B. With fewer than
        // two the escape is refused below.
        t.Text += static_cast<char>(HexDigit(text_[pos_]) * 16 + HexDigit(text_[pos_ + 1]));
        pos_ += 2;
      } else {
        throw EFormError(source_, line_, std::string("unknown escape \\") + Printable(e));
      }
    }
    t.Kind = TTokenKind::tkString;
    return t;
  }

  const std::string &text_;
  const std::string &source_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// --- parser ------------------------------------------------------------------------------

class TParser {
public:
  TParser(const std::string &text, const std::string &source, const TFormResources &resources)
      : tokens_(text, source), source_(source), resources_(resources) {
    // Loads the first token. From here on current_ is the next token not yet used, and the parsing
    // methods rely on that.
    Advance();
  }

  // A description holds exactly one root component, and anything but blanks and comments after its
  // closing brace is an error.
  std::unique_ptr<TFormNode> Document() {
    auto root = std::make_unique<TFormNode>();
    if (current_.Kind != TTokenKind::tkName)
      Fail("expected the form's name");
    root->Name = current_.Text;
    root->Line = current_.Line;
    Advance();
    Block(*root, 0);
    if (current_.Kind != TTokenKind::tkEnd)
      Fail("text after the end of the form");
    return root;
  }

private:
  [[noreturn]] void Fail(const std::string &cause) const { throw EFormError(source_, current_.Line, cause); }

  void Advance() { current_ = tokens_.Next(); }

  bool IsSymbol(const char *symbol) const {
    return current_.Kind == TTokenKind::tkSymbol && current_.Text == symbol;
  }

  void Expect(const char *symbol, const std::string &what) {
    if (!IsSymbol(symbol))
      Fail("expected " + what);
    Advance();
  }

  // ": Class { members }" after a component's name.
  void Block(TFormNode &node, int depth) {
    // The root has depth 0, so a component at depth 64 still passes and one at 65 fails. This also
    // bounds the recursion of the loader, which walks the same tree.
    if (depth > MaxDepth)
      Fail("components nested too deeply");
    Expect(":", "':' after " + node.Name);
    if (current_.Kind != TTokenKind::tkName)
      Fail("expected the class of " + node.Name);
    node.ClassName = current_.Text;
    Advance();
    Expect("{", "'{'");
    while (!IsSymbol("}")) {
      if (current_.Kind == TTokenKind::tkEnd)
        Fail("the block of " + node.Name + " (line " + std::to_string(node.Line) + ") is not closed");
      if (current_.Kind != TTokenKind::tkName)
        Fail("expected a property or a component name");
      // The name and line are saved because only the following token tells a property from a
      // nested component, and advancing to it overwrites current_. Properties and children go to
      // separate lists, so how they were interleaved in the text is not kept.
      const std::string name = current_.Text;
      const int line = current_.Line;
      Advance();
      if (IsSymbol("=")) {
        Advance();
        node.Assignments.push_back({name, Value(), line});
      } else if (IsSymbol(":")) {
        auto child = std::make_unique<TFormNode>();
        child->Name = name;
        child->Line = line;
        Block(*child, depth + 1);
        node.Children.push_back(std::move(child));
      } else {
        Fail("expected '=' or ':' after " + name);
      }
    }
    Advance();
  }

  // Each successful branch leaves current_ on the token after the value, where Block expects the
  // next member or the closing brace.
  TFormValue Value() {
    TFormValue v;
    switch (current_.Kind) {
    case TTokenKind::tkNumber:
      v.Kind = TFormValueKind::fvNumber;
      v.Number = current_.Number;
      Advance();
      return v;
    case TTokenKind::tkString:
      v.Kind = TFormValueKind::fvString;
      v.Text = current_.Text;
      Advance();
      return v;
    case TTokenKind::tkName:
      return NamedValue();
    case TTokenKind::tkSymbol:
      if (IsSymbol("("))
        return Tuple();
      if (IsSymbol("["))
        return Set();
      break;
    case TTokenKind::tkEnd:
      break;
    }
    Fail("expected a value");
  }

  TFormValue NamedValue() {
    TFormValue v;
    const std::string name = current_.Text;
    Advance();
    // These words are not reserved: "bytes" is special only before a brace and "file" only before
    // a string. Elsewhere both are ordinary identifiers.
    if (name == "bytes" && IsSymbol("{")) {
      v.Kind = TFormValueKind::fvBytes;
      // The brace is the current token and the tokenizer stands just behind it, so the digits can
      // be read as raw characters; as tokens, 4a would be a bad number. HexBytes consumes the
      // closing brace, and Advance then fetches what follows.
      v.Bytes = tokens_.HexBytes();
      Advance();
      return v;
    }
    if (name == "file" && current_.Kind == TTokenKind::tkString) {
      v.Kind = TFormValueKind::fvBytes;
      v.Text = current_.Text;
      // The contents are fetched during parsing, while the file name is still the current token,
      // so a failed lookup is reported at its line.
      try {
        v.Bytes = resources_(v.Text);
      } catch (const std::exception &e) {
        Fail(e.what());
      }
      Advance();
      return v;
    }
    v.Kind = TFormValueKind::fvIdentifier;
    v.Text = name;
    return v;
  }

  // Takes 1 to 16 numbers. An empty tuple and a trailing comma are both refused, because a number
  // must follow the opening parenthesis and each comma.
  TFormValue Tuple() {
    TFormValue v;
    v.Kind = TFormValueKind::fvTuple;
    Advance();
    for (;;) {
      if (current_.Kind != TTokenKind::tkNumber)
        Fail("expected a number in the tuple");
      if (v.Numbers.size() == 16)
        Fail("tuple longer than 16 numbers");
      v.Numbers.push_back(current_.Number);
      Advance();
      if (IsSymbol(")"))
        break;
      Expect(",", "',' or ')'");
    }
    Advance();
    return v;
  }

  TFormValue Set() {
    TFormValue v;
    v.Kind = TFormValueKind::fvSet;
    Advance();
    // Unlike a tuple, a set may be empty, and "[a, b,]" is accepted because the closing bracket is
    // tested again after a comma.
    while (!IsSymbol("]")) {
      if (current_.Kind != TTokenKind::tkName)
        Fail("expected a name in the set");
      v.Names.push_back(current_.Text);
      Advance();
      if (IsSymbol("]"))
        break;
      Expect(",", "',' or ']'");
    }
    Advance();
    return v;
  }

  TTokenizer tokens_;
  const std::string &source_;
  const TFormResources &resources_;
  TToken current_;
};

// --- loader ------------------------------------------------------------------------------

class TLoader : public TFormReadContext {
public:
  TLoader(TComponent &root, const TFormNode &rootNode, const std::string &source)
      : root_(root), rootNode_(rootNode), source_(source) {}

  // Knows only components made so far, and not the root. A setter of the first pass cannot find a
  // component that comes later in the tree; a deferred one can.
  TComponent *FindComponent(const std::string &name) const override {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : it->second;
  }
  TComponent &Root() const override { return root_; }
  const std::string &RootClassName() const override { return rootNode_.ClassName; }

  void Load() {
    if (rootNode_.ClassName != root_.ClassName())
      throw EFormError(source_, rootNode_.Line,
                       "the description is for a " + rootNode_.ClassName + ", not a " + root_.ClassName());
    if (!PublishedClasses().Contains(rootNode_.ClassName))
      throw EFormError(source_, rootNode_.Line, "class " + rootNode_.ClassName + " publishes nothing");
    // Both class checks come before this point, so a description for the wrong class leaves the
    // root untouched. The loading flag is set before the name and the properties are.
    root_.SetLoading(true);
    root_.SetName(rootNode_.Name);
    Fill(root_, rootNode_);
    for (const TDeferred &d : deferred_)
      Set(*d.Object, d.ClassName, *d.Assignment, true);
    // Fields are stored before the Loaded calls, so code run from Loaded can already use them.
    StoreFields();
    AfterLoad();
  }

private:
  // Owns nothing: it points at a component and into the parsed tree, so the tree must stay alive
  // until the deferred pass is over.
  struct TDeferred {
    TComponent *Object;
    std::string ClassName;
    const TFormNode::TAssignment *Assignment;
  };
  struct TMade {
    TComponent *Component;
    int Line;
  };

  [[noreturn]] void Fail(int line, const std::string &cause) const { throw EFormError(source_, line, cause); }

  // A node's own properties are set before its children are made, so a child factory receives a
  // parent that already has its non-deferred values. The recursion makes parents before their
  // children.
  void Fill(TComponent &object, const TFormNode &node) {
    for (const auto &assignment : node.Assignments)
      Set(object, node.ClassName, assignment, false);
    for (const auto &child : node.Children)
      Fill(Make(object, node, *child), *child);
  }

  TComponent &Make(TComponent &parent, const TFormNode &parentNode, const TFormNode &node) {
    // Names are unique across the whole form, not just within one parent. The root is compared
    // separately because it is not in names_.
    if (names_.count(node.Name) || node.Name == rootNode_.Name)
      Fail(node.Line, "a second component named " + node.Name);
    // The factory belongs to the parent's class, which thereby decides whether and how it takes
    // children; the child's own class must be published as well.
    const TChildFactory *factory = PublishedClasses().FindChildFactory(parentNode.ClassName);
    if (!factory)
      Fail(node.Line, parentNode.ClassName + " takes no nested components");
    if (!PublishedClasses().Contains(node.ClassName))
      Fail(node.Line, "class " + node.ClassName + " is not known to the form description");
    TComponent *made = nullptr;
    try {
      made = (*factory)(parent, node.ClassName, node.Name);
      if (!made)
        Fail(node.Line, "could not make a " + node.ClassName);
      made->SetLoading(true);
      made->SetName(node.Name);
    } catch (const EFormError &) {
      // Already carries its source and line, so it passes on unchanged rather than being wrapped a
      // second time.
      throw;
    } catch (const std::exception &e) {
      Fail(node.Line, e.what());
    }
    names_[node.Name] = made;
    made_.push_back({made, node.Line});
    return *made;
  }

  void Set(TComponent &object, const std::string &className, const TFormNode::TAssignment &assignment,
           bool deferredPass) {
    const TPublishedProperty *property = PublishedClasses().FindProperty(className, assignment.Property);
    if (!property)
      Fail(assignment.Line, className + " has no property " + assignment.Property);
    // An unknown property has failed by now, even a deferred one. The second pass sends
    // deferredPass as true, which keeps the assignment from being queued again.
    if (property->Deferred && !deferredPass) {
      deferred_.push_back({&object, className, &assignment});
      return;
    }
    try {
      property->Setter(object, assignment.Value, *this);
    } catch (const std::exception &e) {
      Fail(assignment.Line, assignment.Property + ": " + e.what());
    }
  }

  void StoreFields() {
    for (const TMade &m : made_) {
      // The field is looked up in the root's class by the component's name. Having no such field
      // is normal and is passed over.
      const auto *field = PublishedClasses().FindField(rootNode_.ClassName, m.Component->Name());
      if (!field)
        continue;
      try {
        (*field)(root_, m.Component);
      } catch (const std::exception &e) {
        Fail(m.Line, e.what());
      }
    }
  }

  // Runs Loaded on ordinary components in the order they were made, then on the root, then on
  // those that ask to follow it. If A, B and C were made and B loads after the root, the order is
  // A, C, root, B.
  void AfterLoad() {
    std::vector<TMade> afterRoot;
    for (const TMade &m : made_) {
      if (m.Component->LoadsAfterRoot())
        afterRoot.push_back(m);
      else
        RunLoaded(*m.Component, m.Line);
    }
    RunLoaded(root_, rootNode_.Line);
    // Made depth first, so this is tree order.
    for (const TMade &m : afterRoot)
      RunLoaded(*m.Component, m.Line);
  }

  void RunLoaded(TComponent &component, int line) {
    try {
      component.Loaded();
    } catch (const std::exception &e) {
      component.SetLoading(false);
      Fail(line, component.Name() + " after loading: " + e.what());
    }
  }

  TComponent &root_;
  const TFormNode &rootNode_;
  const std::string &source_;
  std::map<std::string, TComponent *> names_;
  std::vector<TMade> made_;
  std::vector<TDeferred> deferred_;
};

} // namespace

std::unique_ptr<TFormNode> ParseFormDescription(const std::string &text, const std::string &sourceName,
                                                const TFormResources &resources) {
  // The nodes hold their own strings, so the tree stays valid after the temporary parser is gone.
  return TParser(text, sourceName, resources).Document();
}

void ReadFormDescription(TComponent &root, const std::string &text, const std::string &sourceName,
                         const TFormResources &resources) {
  // Parsing finishes before the root is touched, so a syntax error leaves it as it was. A failure
  // later, in Load, can leave it partly filled.
  const std::unique_ptr<TFormNode> document = ParseFormDescription(text, sourceName, resources);
  TLoader(root, *document, sourceName).Load();
}

TFormResources EmbeddedFormResources() {
  return [](const std::string &name) -> std::vector<std::uint8_t> {
    const std::vector<std::uint8_t> *bytes = FindEmbeddedResource(name);
    // The parser catches this exception and reports it again with the line of the file name.
    if (!bytes)
      throw Exception("the program carries no file named " + name);
    return *bytes;
  };
}

} // namespace driftfield

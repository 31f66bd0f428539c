#pragma once
// The whole state's digest without the chunk's walk of every step. The
// chunk's writers, in their kit form, give every part but the engines'
// patterns (the master channel, bindings, time info, metronome, each
// engine's sound, mix and output, the global LFOs); the patterns' swing
// templates and engine states follow through their own writers, and the
// patterns, tracks and steps (nine in ten of the chunk's elements) are
// hashed from the model's fields directly, every field their writers read.

#include <string>

class Kriel;

namespace brontel::fuzz {

// The digest of the instrument's state as its chunk holds it, or "" when it
// cannot be taken so (a host chunk still waiting to load, hand-overs in
// flight, a write the digest cannot follow): then the chunk's own digest
// serves. Equal states give equal digests; a digest of another kind, or of
// the chunk, never equals one of these. The fields hashed directly count by
// their bits, which the chunk's text may round (a gain read back from its
// own chunk may differ in its last bits): a changed digest is a change of the
// state, to be confirmed on the chunk before it is reported as one.
std::string StateDigest(Kriel& kriel);

} // namespace brontel::fuzz

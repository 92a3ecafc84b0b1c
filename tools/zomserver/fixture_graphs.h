// The loopback server's dependency graphs: when the fixture folder holds
// "graphs.txt", the configuration service answers its dependency queries
// from the objects and links described there instead of a scripted reply.
//
// It answers the associated parts of documents too (zomAssociatedPartsAnswer).
//
// The file has one statement per line, words separated by blanks, "#"
// starting a comment line:
//   doc NAME [WORD...]        a document of that model name
//   instance NAME [WORD...]   a family instance of that model name
//   part NUMBER [WORD...]     a part of that number
//     WORDs: number= name= version= ref= generic= (attributes),
//     model= (the model name sent, when NAME only tells apart several
//     iterations of one model),
//     KEY:VALUE (a property; every object starts with IsInWorkspace:true),
//     -KEY (drops a property), noprops (no property dictionary at all)
//   link FROM CLASS TO [required] [deptype=N] [component=TEXT]
//        [quantity=N] [suppressed] [placed]
//     CLASS is a link class of the configuration module (ReferencesLink,
//     UsesLink, DrawingLink, DescribesLink, DescribedByLink, BuildsLink,
//     BuiltByLink, GenericLink, ReferencedByLink, UsedByLink, BinaryLink)
//   has OWNER INSTANCE        a family instance of a document, or a nested
//                             instance of an instance
//   fault NAME CODE [MESSAGE...]
//     asking for the object raises jzvcconfig::XJZVConfig with the code
//     ("-" for a null code), or jzvc::XJZVC when CODE is "*workspace"
//
// A root query names its object by ObjReference (ref=), else by model name,
// else by number; an unknown one raises "DOC_NOT_FOUND" ("PART_NOT_FOUND"
// for a part query). Each graph is written as a tree from its root: an
// object's links are sent once per graph and per (object, reached through
// an optional reference) context, later meetings and the nodes at the
// requested Levels (or 80 below the root, which keeps a message within the
// SOAP nesting limit) are leaves without links.
#pragma once

#include <string>

#include "servertypes/jzvcconfig/jzvcconfig.h"

// Whether the folder's fixture has graphs.
bool zomHasGraphs(const std::string& folder);

// The answers; raise what the fixture says, and the toolkit's exception for
// a fixture line it cannot read.
xptr<jzvcconfig::SeqDependencyGraph> zomGraphsAnswer(const std::string& folder,
                                                     jzvcconfig::SeqJZVIteratedObjectQuery* roots,
                                                     jzvcconfig::GetDependenciesInstructions* instructions);
xptr<jzvcconfig::DependencyGraph> zomGraphAnswer(const std::string& folder, jzvcconfig::JZVIteratedObjectQuery* root,
                                                 jzvcconfig::GetDependenciesInstructions* instructions);
// The associated parts: per document query, the document with its
// DescribedByLink and BuildsLink links to leaf parts.
xptr<jzvcconfig::SeqDependencyGraph> zomAssociatedPartsAnswer(const std::string& folder,
                                                              jzvcconfig::SeqJZVIteratedObjectQuery* docs);

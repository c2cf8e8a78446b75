// For the editor's .cpp files only: the body of a virtual operation that a concrete editor class provides.
// Called on a class that does not provide it, it raises EAbstractError naming the operation.
#pragma once

#define TVQ_ABSTRACT(Signature, Name) \
  Signature { Abstract(Name); }

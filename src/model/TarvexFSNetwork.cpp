// The network node, its servers and their shares. Nothing is enumerated on this system and no login is
// asked: the node holds only the servers and shares that stored documents name.
#include "model/TarvexFSItems.h"

TFSDrive::TFSDrive(TFSNetServer* Server, std::u16string ShareName)
    : TFSDriveBase(Server->Selection, std::move(ShareName)) {
  Parent = Server;
}

std::u16string TFSDrive::GetPath(bool WithSlash) const {
  if (!Parent) return TFSDriveBase::GetPath(WithSlash);
  std::u16string path = Parent->GetPath(true) + Name;
  if (WithSlash) path += u'\\';
  return path;
}

bool TFSDrive::IsRemote() const {
  return WatchFailed || dynamic_cast<const TFSNetServer*>(Parent) != nullptr || Caption.starts_with(u"\\\\");
}

std::unique_ptr<TFSFolder> TFSDrive::CreateCopy(TFSFolder* NewParent) const {
  std::unique_ptr<TFSDrive> copy;
  if (auto* server = dynamic_cast<TFSNetServer*>(NewParent)) {
    copy = std::make_unique<TFSDrive>(server, Name);
  } else {
    copy = std::make_unique<TFSDrive>(NewParent ? NewParent->Selection : Selection);
    copy->Name = Name;
  }
  copy->Exists = Exists;
  copy->Caption = Caption;
  copy->WatchFailed = WatchFailed;
  return copy;
}

TFSNetwork::TFSNetwork(TFSSelectionBase* Sel) : TFSSuperNode(nullptr) {
  Selection = Sel;
  Name = u"Network";
  Exists = true;
}

TFSNetServer* TFSNetwork::GetServer(int Index) const { return static_cast<TFSNetServer*>(Folders[Index].get()); }

void TFSNetwork::Glob(bool /*Recurse*/) { Scanned = true; }

TFSDrive* TFSNetServer::GetShare(int Index) const { return static_cast<TFSDrive*>(Folders[Index].get()); }

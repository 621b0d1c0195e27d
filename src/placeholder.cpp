// Keeps a folder library non-empty until its first sources land.
namespace reelwright { void folderPlaceholder() {} }

// The browser host's own JavaScript, linked into the module: standard output as bytes, handed to
// Module.refolderOutput (the page's worker, or the test launcher) when it is there.
mergeInto(LibraryManager.library, {
  RefolderSendOutput: function (data, size) {
    if (typeof Module.refolderOutput !== 'function') return 0;
    Module.refolderOutput(HEAPU8.slice(data, data + size));
    return 1;
  },
});

// What the game played and opened, as a player would notice it: each sound asked for as a
// short caption (the game keeps its clips by name, with no sound files, so nothing is heard),
// and each page the game opened (a game's store page, a link of the more-games panel) as a
// note with its address, which the player may follow in a tab of its own.

const CAPTION_MS = 2500;
const NOTE_MS = 12000;

export class Notes {
  constructor(root) {
    this.caption = document.createElement('div');
    this.caption.className = 'caption';
    this.caption.dataset.id = 'soundCaption';
    this.caption.hidden = true;
    this.note = document.createElement('div');
    this.note.className = 'note';
    this.note.dataset.id = 'pageOpened';
    this.note.hidden = true;
    root.append(this.note, this.caption);
    this.captionTimer = 0;
    this.noteTimer = 0;
  }

  // entries: [key, "play NAME" | "once NAME" | "stop"] of one frame.
  sounds(entries) {
    const names = [];
    for (const [, what] of entries) {
      const space = what.indexOf(' ');
      if (space > 0) names.push(what.slice(space + 1));
    }
    if (!names.length) return;
    this.caption.textContent = `\u266a ${names.join(' \u00b7 ')}`;
    this.caption.hidden = false;
    clearTimeout(this.captionTimer);
    this.captionTimer = setTimeout(() => { this.caption.hidden = true; }, CAPTION_MS);
  }

  // addresses: the pages of one frame; the latest is shown.
  pages(addresses) {
    if (!addresses.length) return;
    const address = addresses[addresses.length - 1];
    const text = document.createElement('span');
    text.textContent = 'The game opened a page: ';
    // Only a web address is followed; anything else is shown as text.
    let target;
    if (/^https?:\/\//i.test(address)) {
      target = document.createElement('a');
      target.href = address;
      target.target = '_blank';
      target.rel = 'noopener noreferrer';
    } else {
      target = document.createElement('span');
    }
    target.dataset.id = 'pageOpenedAddress';
    target.textContent = address;
    const close = document.createElement('button');
    close.dataset.id = 'pageOpenedClose';
    close.textContent = 'Close';
    close.addEventListener('click', () => { this.note.hidden = true; });
    this.note.replaceChildren(text, target, close);
    this.note.hidden = false;
    clearTimeout(this.noteTimer);
    this.noteTimer = setTimeout(() => { this.note.hidden = true; }, NOTE_MS);
  }
}

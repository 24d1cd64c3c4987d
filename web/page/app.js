// The page of zpweb: the login form, then the suite in an xterm.js terminal
// on the gateway's WebSocket. Keys go to the server as typed; what the
// suite writes comes back as it is.
'use strict';

(function () {
  const loginView = document.getElementById('login');
  const loginForm = document.getElementById('login-form');
  const loginMessage = document.getElementById('login-message');
  const loginButton = document.getElementById('login-button');
  const terminalView = document.getElementById('terminal-view');
  const statusLine = document.getElementById('status');
  const reconnectButton = document.getElementById('reconnect');
  const logoutButton = document.getElementById('logout');

  const encoder = new TextEncoder();
  let term = null;
  let fit = null;
  let socket = null;
  let live = false;          // a suite is shown: closing the tab asks first
  let told = false;          // the server said why the connection ends
  let retryDelay = 1000;
  let retryTimer = null;

  // Keys the browser would act on itself: help, find, reload, full screen,
  // the developer tools, back. The suite needs them all.
  const BROWSER_KEYS = new Set(['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12',
    'Backspace', 'Tab', 'Escape', 'Enter', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
    'PageUp', 'PageDown', 'Home', 'End', 'Insert', 'Delete']);

  function show(view) {
    loginView.hidden = view !== loginView;
    terminalView.hidden = view !== terminalView;
  }

  function setStatus(text, button) {
    statusLine.textContent = text || '';
    reconnectButton.hidden = !button;
    if (button) reconnectButton.textContent = button;
  }

  function showLogin(message) {
    live = false;
    if (socket) { told = true; socket.close(); socket = null; }
    show(loginView);
    loginMessage.textContent = message || '';
    loginButton.disabled = false;
    document.getElementById(document.getElementById('user').value ? 'password' : 'user').focus();
  }

  async function request(method, path, body) {
    const options = { method, credentials: 'same-origin', headers: {} };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    const response = await fetch(path, options);
    let answer = {};
    try { answer = await response.json(); } catch (e) { /* no body */ }
    return { status: response.status, answer };
  }

  loginForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const user = document.getElementById('user').value.trim();
    const passwordField = document.getElementById('password');
    loginButton.disabled = true;
    loginMessage.textContent = 'Logging in…';
    try {
      const { status, answer } = await request('POST', '/login', { user, password: passwordField.value });
      passwordField.value = '';
      if (status === 200) {
        loginMessage.textContent = '';
        showTerminal();
      } else {
        showLogin(answer.error || 'The login failed.');
      }
    } catch (e) {
      passwordField.value = '';
      showLogin('The server cannot be reached.');
    }
  });

  // The font size at which 80 x 25 cells fill as much of the window as they can.
  function sizeFont() {
    const probe = fit.proposeDimensions();
    if (!probe || !probe.cols || !probe.rows) return;
    let size = term.options.fontSize;
    size = Math.floor(size * Math.min(probe.cols / 80, probe.rows / 25));
    size = Math.max(6, Math.min(size, 48));
    for (let tries = 0; tries < 12; tries++) {
      term.options.fontSize = size;
      const fits = fit.proposeDimensions();
      if (!fits || (fits.cols >= 80 && fits.rows >= 25) || size <= 6) break;
      size -= 1;
    }
    fit.fit();
  }

  function sendResize() {
    if (socket && socket.readyState === WebSocket.OPEN)
      socket.send(JSON.stringify({ type: 'resize', cols: term.cols, rows: term.rows }));
  }

  function sendKeys(text) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(text));
  }

  function makeTerminal() {
    term = new Terminal({
      scrollback: 0,
      cursorBlink: true,
      fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
      fontSize: 16,
      allowProposedApi: false,
      theme: {
        background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
        black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
        blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
        brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
        brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
      },
    });
    fit = new FitAddon.FitAddon();
    term.loadAddon(fit);
    term.open(document.getElementById('terminal'));
    term.onData((data) => sendKeys(data));
    term.onBinary((data) => {
      if (socket && socket.readyState === WebSocket.OPEN)
        socket.send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255));
    });
    term.onResize(() => sendResize());
    window.addEventListener('resize', () => sizeFont());
  }

  function showTerminal() {
    show(terminalView);
    if (!term) makeTerminal();
    sizeFont();
    term.focus();
    connect();
  }

  function connect() {
    clearTimeout(retryTimer);
    setStatus('');
    told = false;
    term.reset();
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const ws = new WebSocket(`${scheme}//${location.host}/ws?cols=${term.cols}&rows=${term.rows}`);
    ws.binaryType = 'arraybuffer';
    socket = ws;
    ws.onopen = () => {
      retryDelay = 1000;
      live = true;
      setStatus('');
    };
    ws.onmessage = (event) => {
      if (typeof event.data !== 'string') {
        term.write(new Uint8Array(event.data));
        return;
      }
      let notice = {};
      try { notice = JSON.parse(event.data); } catch (e) { return; }
      told = true;
      live = false;
      if (notice.type === 'taken-over') setStatus('The suite is now shown in another tab.', 'Show it here');
      else if (notice.type === 'ended') setStatus('The suite has ended.', 'Start it again');
      else if (notice.type === 'full') setStatus(`The server is full: ${notice.max} sessions are running. Try again later.`, 'Try again');
      else if (notice.type === 'stopping') setStatus('The server is stopping.', 'Try again');
      else setStatus(notice.message || 'The suite cannot be shown.', 'Try again');
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      live = false;
      if (told) return;
      // A lost connection: the suite waits on the server; come back to it.
      setStatus('The connection was lost; reconnecting…', 'Reconnect now');
      retryTimer = setTimeout(reconnect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 15000);
    };
  }

  async function reconnect() {
    try {
      const { status } = await request('GET', '/session');
      if (status === 401) return showLogin('Your login has ended: log in again.');
      if (status !== 200) throw new Error('unreachable');
      connect();
    } catch (e) {
      setStatus('The server cannot be reached; trying again…', 'Reconnect now');
      retryTimer = setTimeout(reconnect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 15000);
    }
  }

  reconnectButton.addEventListener('click', () => { reconnect(); });

  logoutButton.addEventListener('mousedown', (event) => event.preventDefault());
  logoutButton.addEventListener('click', async () => {
    if (live && !window.confirm('Log out and end the suite? What is not saved is lost.')) return;
    live = false;
    told = true;
    if (socket) socket.close();
    socket = null;
    try { await request('POST', '/logout'); } catch (e) { /* gone anyway */ }
    showLogin('You have logged out.');
  });

  // The key bar, for touch screens and for keys a browser keeps.
  for (const button of document.querySelectorAll('#key-bar [data-keys]')) {
    button.addEventListener('mousedown', (event) => event.preventDefault());  // the terminal keeps the focus
    button.addEventListener('click', () => {
      sendKeys(button.dataset.keys);
      term.focus();
    });
  }

  // The browser's own action for the suite's keys is cancelled before the
  // terminal turns them into input, and a key typed while the focus is
  // elsewhere on the terminal's page brings it back to the terminal.
  window.addEventListener('keydown', (event) => {
    if (terminalView.hidden) return;
    const inTerminal = term && term.textarea && event.target === term.textarea;
    if (BROWSER_KEYS.has(event.key) || (event.altKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight'))) {
      event.preventDefault();
    }
    if (!inTerminal && term && event.target.tagName !== 'BUTTON') term.focus();
  }, true);
  window.addEventListener('focus', () => { if (!terminalView.hidden && term) term.focus(); });
  terminalView.addEventListener('mouseup', () => { if (term) term.focus(); });

  // Closing the tab of a running suite asks first (the suite waits on the
  // server for the linger time all the same).
  window.addEventListener('beforeunload', (event) => {
    if (!live) return;
    event.preventDefault();
    event.returnValue = '';
  });

  request('GET', '/session').then(({ status }) => {
    if (status === 200) showTerminal(); else showLogin();
  }, () => showLogin('The server cannot be reached.'));
})();

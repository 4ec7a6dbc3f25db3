// A butt's scores from the group's phone: the passcode opens the butt, the scores go back with
// the version they were read at, so that nothing another phone or the desk saved is overwritten.
(function () {
  "use strict";
  var code = "", butt = null;
  var message = document.getElementById("messaggio");
  var scoresForm = document.getElementById("punteggi");
  var list = document.getElementById("arcieri");

  function el(name, cls, text) {
    var e = document.createElement(name);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function say(text, good) {
    message.textContent = "";
    if (!text) return;
    message.appendChild(el("p", good ? "bene" : "errore", text));
  }
  function post(path, body, token) {
    return fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Trivola": token || "1" },
      body: JSON.stringify(body),
      cache: "no-store"
    }).then(function (r) {
      return r.json().catch(function () { return { messaggio: "Risposta non valida dal servizio." }; })
        .then(function (j) { j.http = r.status; return j; });
    }, function () {
      return { http: 0, messaggio: "Collegamento interrotto: controllare il Wi-Fi e riprovare." };
    });
  }

  function show(b) {
    butt = b;
    document.getElementById("titolo").textContent = "Piazzola " + b.piazzola;
    document.getElementById("sotto").textContent = b.stato ? b.stato : "Inserire i punteggi di ogni arciere";
    document.getElementById("accesso").hidden = true;
    scoresForm.hidden = false;
    list.textContent = "";
    b.arcieri.forEach(function (a) {
      var box = el("section", "arciere" + (a.tira ? "" : " assente"));
      box.dataset.tessera = a.tessera;
      box.appendChild(el("h3", null, a.nome));
      box.appendChild(el("div", "classe", a.classe + " – tessera " + a.tessera +
        (a.tira ? "" : " – assente: punteggi al banco")));
      var fields = el("div", "campi");
      b.colonne.forEach(function (c) {
        var l = el("label", null, c.titolo);
        var i = el("input");
        i.type = "number"; i.inputMode = "numeric"; i.min = "0"; i.max = "99999"; i.step = "1";
        i.name = c.chiave;
        i.disabled = !a.tira || b.confermata;
        var v = a.punteggi[c.chiave];
        i.value = v === null || v === undefined ? "" : v;
        l.appendChild(i);
        fields.appendChild(l);
      });
      box.appendChild(fields);
      list.appendChild(box);
    });
    document.getElementById("invia").disabled = b.confermata;
  }

  function open(typed) {
    say("");
    post("/api/apri", { codice: typed }).then(function (j) {
      if (j.http === 200) { code = typed; show(j); }
      else say(j.messaggio || "Codice non valido.");
    });
  }

  document.getElementById("accesso").addEventListener("submit", function (e) {
    e.preventDefault();
    open(document.getElementById("codice").value);
  });

  scoresForm.addEventListener("submit", function (e) {
    e.preventDefault();
    if (!butt) return;
    var lines = [], wrong = null;
    list.querySelectorAll("section.arciere").forEach(function (box) {
      var a = butt.arcieri.filter(function (x) { return String(x.tessera) === box.dataset.tessera; })[0];
      if (!a || !a.tira) return;
      var line = { tessera: a.tessera };
      box.querySelectorAll("input").forEach(function (i) {
        var t = i.value.trim();
        if (t === "") { line[i.name] = null; return; }
        if (!/^\d{1,5}$/.test(t)) { wrong = a.nome; return; }
        line[i.name] = parseInt(t, 10);
      });
      lines.push(line);
    });
    if (wrong) { say("Punteggio non valido per " + wrong + ": un numero intero da 0 a 99999."); return; }
    var button = document.getElementById("invia");
    button.disabled = true;
    post("/api/invia", { codice: code, versione: butt.versione, righe: lines }, butt.modulo)
      .then(function (j) {
        button.disabled = false;
        if (j.piazzola) show(j.piazzola);
        say(j.messaggio || "Errore", j.esito === "salvato" || j.esito === "invariato");
      });
  });

  // A link from the envelope's QR code brings the passcode after the "#".
  var fromLink = decodeURIComponent(location.hash.replace(/^#(codice=)?/, ""));
  if (fromLink) { document.getElementById("codice").value = fromLink; open(fromLink); }
})();

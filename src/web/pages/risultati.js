// The live results: asked again every 3 seconds; the service answers "unchanged" (304) while
// no score was saved, so a phone watching costs next to nothing.
(function () {
  "use strict";
  var tag = null, data = null, failed = false;
  var wanted = new URLSearchParams(location.search).get("gruppo");
  var list = document.getElementById("gruppi");
  var state = document.getElementById("stato");
  var search = document.getElementById("cerca");

  function el(name, cls, text) {
    var e = document.createElement(name);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function score(v) { return v === null || v === undefined ? "" : v; }

  function show() {
    if (!data) return;
    document.getElementById("titolo").textContent = data.titolo;
    document.title = data.titolo + " – " + data.gara;
    document.getElementById("gara").textContent = data.gara + (data.data ? " – " + data.data : "");
    state.textContent = "";
    if (data.provvisoria) state.appendChild(el("span", "provvisoria", "provvisoria"));
    state.appendChild(document.createTextNode(" Aggiornato alle " + data.aggiornato +
      (failed ? " – collegamento interrotto, nuovo tentativo tra pochi secondi" : "")));
    document.getElementById("tutti").hidden = !wanted;
    var q = search.value.trim().toLowerCase();
    list.textContent = "";
    data.gruppi.forEach(function (g) {
      if (wanted && g.chiave !== wanted) return;
      var rows = g.righe.filter(function (r) {
        return !q || r.nome.toLowerCase().indexOf(q) >= 0 || String(r.tessera) === q;
      });
      if (q && rows.length === 0) return;
      var box = el("section", "gruppo");
      var h = el("h2", null, g.titolo);
      var link = el("a", null, "pagina del gruppo");
      link.href = "/?gruppo=" + encodeURIComponent(g.chiave);
      h.appendChild(link);
      box.appendChild(h);
      var t = el("table");
      var head = el("tr");
      [["", ""], ["Arciere", ""], ["Punti", "n"], ["Spot", "n"], ["Super", "n"]]
        .concat(data.frecce ? [["Frecce", "n"]] : []).forEach(function (c) {
          head.appendChild(el("th", c[1], c[0]));
        });
      t.appendChild(head);
      rows.forEach(function (r) {
        var tr = el("tr", r.pos ? "" : "manca");
        tr.appendChild(el("td", "pos", r.pos ? r.pos : ""));
        var who = el("td", null, r.nome);
        who.appendChild(el("span", "compagnia", (r.compagnia ? r.compagnia + " – " : "") + "tessera " + r.tessera));
        tr.appendChild(who);
        tr.appendChild(el("td", "n", score(r.punti)));
        tr.appendChild(el("td", "n", score(r.spot)));
        tr.appendChild(el("td", "n", score(r.super)));
        if (data.frecce) tr.appendChild(el("td", "n", score(r.frecce)));
        t.appendChild(tr);
      });
      box.appendChild(t);
      list.appendChild(box);
    });
  }

  function load() {
    var headers = {};
    if (tag) headers["If-None-Match"] = tag;
    fetch("/api/classifica", { headers: headers, cache: "no-store" }).then(function (r) {
      if (r.status === 304) return null;
      if (!r.ok) throw new Error("stato " + r.status);
      tag = r.headers.get("ETag");
      return r.json();
    }).then(function (j) {
      failed = false;
      if (j) data = j;
      show();
    }).catch(function () {
      failed = true;
      if (data) show(); else state.textContent = "Collegamento interrotto: nuovo tentativo tra pochi secondi";
    }).finally(function () { setTimeout(load, 3000); });
  }
  search.addEventListener("input", show);
  load();
})();

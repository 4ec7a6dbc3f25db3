/*
 * Binds the main window's register actions to handlers that open list, record or modal windows.
 * The handlers keep references to main and data, so both must outlive them.
 */
#include "Registers.h"

#include "ArcherWindows.h"
#include "ClassiCategForm.h"
#include "CompanyWindows.h"
#include "TipiGaraForm.h"
#include "ZCompagnieForm.h"
#include "core/Data.h"
#include "core/MainForm.h"

namespace registers {

void install(TMainForm& main, TData& data) {
    // Captured by copy in both archer handlers below, because this local is gone once install()
    // returns.
    const CompanyChooser chooseCompany = [&main, &data] {
        return TZCompagnieForm::choose(data, &main);
    };
    main.setHandler(main.ArcieriList, [&main, &data, chooseCompany] {
        ArcieriListExecute(main, data, chooseCompany);
    });
    main.setHandler(main.NewArcher,
                    [&main, &data, chooseCompany] { NewArcherExecute(main, data, chooseCompany); });
    main.setHandler(main.CompagnieList, [&main, &data] { CompagnieListExecute(main, data); });
    main.setHandler(main.NewCompany, [&main, &data] { NewCompanyExecute(main, data); });
    main.setHandler(main.TipiGara, [&main, &data] {
        // exec() blocks until the window closes, so the window can live on the stack.
        TTipiGaraForm window(data, &main);
        window.exec();
    });
    main.setHandler(main.Classi, [&main, &data] {
        TClassiCategForm window(data, TClassiCategForm::Kind::Classi, &main);
        window.exec();
    });
    main.setHandler(main.Categorie, [&main, &data] {
        TClassiCategForm window(data, TClassiCategForm::Kind::Categorie, &main);
        window.exec();
    });
}

}  // namespace registers
